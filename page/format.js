// How values read and how a control's travel maps to a parameter's plain value. Everything
// about a parameter (range, unit, kind, scale, names) comes from params.js, which the build
// writes from the plug-in's parameter table.
"use strict";

var YawpaFormat = (function () {
  // A number with d decimals, never "-0".
  function fixed(v, d) {
    var s = v.toFixed(d);
    return /^-0(\.0+)?$/.test(s) ? s.slice(1) : s;
  }

  function signed(v, d) {
    var s = fixed(v, d);
    return v > 0 && s !== fixed(0, d) ? "+" + s : s;
  }

  // The LFO's shape morphs between its four pure shapes (1 to 4): a pure one by its name, a
  // morph by the two it lies between and how far it is on the way, "Sine>Tri 45%".
  function waveformParts(v) {
    var names = YAWPA_WAVEFORM_NAMES;
    var low = Math.floor(v);
    if (v === low || low >= names.length) return {pure: names[Math.min(low, names.length) - 1]};
    return {from: names[low - 1], to: names[low], percent: fixed((v - low) * 100, 0)};
  }

  function waveformText(v) {
    var p = waveformParts(v);
    return p.pure || p.from.slice(0, 3) + "\u203a" + p.to.slice(0, 3) + " " + p.percent + "%";
  }

  function waveformSpoken(v) {
    var p = waveformParts(v);
    return p.pure || p.percent + " percent of the way from " + p.from + " to " + p.to;
  }

  // The values a control rests on between its ends: the LFO's pure shapes.
  function detents(param) {
    if (param.key !== "lfo_waveform") return [];
    var ds = [];
    for (var k = 1; k <= YAWPA_WAVEFORM_NAMES.length; ++k) ds.push(k);
    return ds;
  }

  // Texts by state key where the unit alone does not say it; the rest go by unit.
  var byKey = {
    lfo_waveform: waveformText,
    lfo_sync_rate: function (v) { return YAWPA_SYNC_RATE_NAMES[Math.round(v) - 1]; },
    lfo_sync_phase: function (v) { return fixed(v, 0) + "\u00b0"; },
    lfo_skew: function (v) { return signed(v, 0); },
    // A phase just below the wrap rounds to 0, never to 360.
    lfo_phase: function (v) { return fixed(Math.round(v * 360) % 360, 0) + "\u00b0"; },
    lfo_out: function (v) { return signed(v, 2); },
    env_out: function (v) { return signed(v, 2); },
  };

  var byUnit = {
    "%": function (v) { return fixed(v, 0) + " %"; },
    "Hz": function (v) { return fixed(v, Math.abs(v) < 10 ? 2 : 1) + " Hz"; },
    "ms": function (v) { return fixed(v, Math.abs(v) < 10 ? 1 : 0) + " ms"; },
  };

  // The text a control shows for plain value v; "\u2014" for a value that is not a number.
  function text(param, v) {
    if (v !== v) return "\u2014";
    if (param.kind === "toggle" || param.kind === "bypass") return v >= 0.5 ? "On" : "Off";
    var f = byKey[param.key] || byUnit[param.unit];
    return f ? f(v) : fixed(v, 2);
  }

  // The units as a screen reader should say them, not letter by letter.
  var SPOKEN_UNITS = [[" %", " percent"], ["\u00b0", " degrees"], [" ms", " milliseconds"], [" Hz", " hertz"]];

  // What a screen reader announces: the shown text, spelt out where it is terse.
  function spoken(param, v) {
    if (v !== v) return "unknown";
    if (param.key === "lfo_waveform") return waveformSpoken(v);
    return SPOKEN_UNITS.reduce(function (t, u) { return t.replace(u[0], u[1]); }, text(param, v));
  }

  function clamp(param, v) {
    return v < param.min ? param.min : v > param.max ? param.max : v;
  }

  // Plain value to control travel 0..1 and back, on the parameter's own scale.
  function toTravel(param, v) {
    if (param.log) return Math.log(v / param.min) / Math.log(param.max / param.min);
    return (v - param.min) / (param.max - param.min);
  }

  function fromTravel(param, t) {
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    var v = param.log ? param.min * Math.exp(t * Math.log(param.max / param.min))
                      : param.min + (param.max - param.min) * t;
    if (t === 1) v = param.max;  // the ends are exact
    if (t === 0) v = param.min;
    return snap(param, v);
  }

  // Toggles snap at one half, integers round to the nearest, then the range holds.
  function snap(param, v) {
    if (param.kind === "toggle" || param.kind === "bypass") return v >= 0.5 ? 1 : 0;
    if (param.kind === "integer") v = Math.round(v);
    return Math.fround(clamp(param, v));
  }

  return {text: text, spoken: spoken, clamp: clamp, toTravel: toTravel, fromTravel: fromTravel, snap: snap,
          detents: detents};
})();

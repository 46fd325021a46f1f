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

  // Texts by state key where the unit alone does not say it; the rest go by unit. Each takes
  // the decimals to add (e, 0 or 1) for a fine move; texts that are names ignore it.
  var byKey = {
    lfo_waveform: waveformText,
    lfo_sync_rate: function (v) { return YAWPA_SYNC_RATE_NAMES[Math.round(v) - 1]; },
    lfo_sync_phase: function (v, e) { return fixed(v, e) + "\u00b0"; },
    lfo_skew: function (v, e) { return signed(v, e); },
    // A phase just below the wrap rounds to 0, never to 360.
    lfo_phase: function (v) { return fixed(Math.round(v * 360) % 360, 0) + "\u00b0"; },
    lfo_out: function (v) { return signed(v, 2); },
    env_out: function (v) { return signed(v, 2); },
  };

  var byUnit = {
    "%": function (v, e) { return fixed(v, e) + " %"; },
    "Hz": function (v, e) { return fixed(v, (Math.abs(v) < 10 ? 2 : 1) + e) + " Hz"; },
    "ms": function (v, e) { return fixed(v, (Math.abs(v) < 10 ? 1 : 0) + e) + " ms"; },
  };

  // The text a control shows for plain value v; "\u2014" for a value that is not a number.
  // fine: one more decimal, while a fine move is under way, so that it shows it moves.
  function text(param, v, fine) {
    if (v !== v) return "\u2014";
    if (param.kind === "toggle" || param.kind === "bypass") return v >= 0.5 ? "On" : "Off";
    var e = fine ? 1 : 0;
    var f = byKey[param.key] || byUnit[param.unit];
    return f ? f(v, e) : fixed(v, 2 + e);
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

  // --- Typed values: what the user types in a control's text field, read as that control's
  // plain value. A number with an optional unit, SI multiplier or both ("2k", "2 kHz",
  // "350 ms", "0.35 s", "-12", "+3"), or a name the control shows (the sync rate's note
  // values, the LFO's shapes and its morphs), case and spaces as they come. Every text the
  // page shows reads back as its value, to the precision shown. Anything else is refused
  // (NaN) and changes nothing.
  // A value beyond the range is taken to its nearer end, as a drag past it would be; the
  // readout then shows that end, which is how the user sees it was clamped.

  var MAX_TYPED = 40;  // characters: anything longer is not a value someone typed

  // The units a parameter's values may be typed in: the word and what one of it is in the
  // parameter's own unit; symbols (prefix: true) also take an SI prefix, "khz", "ms", "us".
  // No unit at all is the parameter's own unit, and a bare "k" is a thousand of it.
  var TYPED_UNITS = {
    "%": [{word: "%", of: 1}, {word: "percent", of: 1}],
    "Hz": [{word: "hz", of: 1, prefix: true}, {word: "hertz", of: 1}],
    "ms": [{word: "s", of: 1000, prefix: true}, {word: "sec", of: 1000}, {word: "second", of: 1000},
           {word: "seconds", of: 1000}, {word: "msec", of: 1}, {word: "millisecond", of: 1},
           {word: "milliseconds", of: 1}],
    lfo_sync_phase: [{word: "\u00b0", of: 1}, {word: "deg", of: 1}, {word: "degree", of: 1}, {word: "degrees", of: 1}],
  };
  var SI_PREFIXES = {"k": 1e3, "m": 1e-3, "u": 1e-6, "\u00b5": 1e-6, "\u03bc": 1e-6};

  // What one of the typed suffix is in the parameter's unit, or NaN for a unit it has not.
  function unitFactor(param, suffix) {
    if (suffix === "") return 1;
    if (suffix === "k") return 1e3;
    var units = TYPED_UNITS[param.key] || TYPED_UNITS[param.unit] || [];
    for (var k = 0; k < units.length; ++k) {
      var u = units[k];
      if (suffix === u.word) return u.of;
      var prefix = suffix.slice(0, suffix.length - u.word.length);
      if (u.prefix && suffix.slice(prefix.length) === u.word && SI_PREFIXES.hasOwnProperty(prefix)) {
        return u.of * SI_PREFIXES[prefix];
      }
    }
    return NaN;
  }

  var NUMBER = /^([+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:e[+-]?\d+)?) ?(\S*)$/;

  function parseNumber(param, t) {
    var m = NUMBER.exec(t);
    return m ? Number(m[1]) * unitFactor(param, m[2]) : NaN;
  }

  // The sync rate's note values by the names the page shows, and the marks people write for
  // dotted and triplet ones: "1/8 d", "1/8.", "1/8 t", "1/8 trip".
  var NOTE_MARKS = {"": "", "d": "dotted", ".": "dotted", "dot": "dotted", "dotted": "dotted",
                    "t": "triplet", "trip": "triplet", "triplet": "triplet"};

  function compact(t) { return t.replace(/ /g, ""); }

  function parseSyncRate(param, t) {
    var names = YAWPA_SYNC_RATE_NAMES.map(function (n) { return compact(n.toLowerCase()); });
    var typed = compact(t), m = /^(1\/\d+)(\D*)$/.exec(typed);
    if (m && NOTE_MARKS.hasOwnProperty(m[2])) typed = m[1] + NOTE_MARKS[m[2]];
    var i = names.indexOf(typed);
    return i < 0 ? NaN : i + 1;
  }

  // A shape by its name or any part of it that begins only its name ("Tri", "sq"): 1 to 4.
  function shapeNumber(word) {
    var found = NaN;
    YAWPA_WAVEFORM_NAMES.forEach(function (name, i) {
      if (word && name.toLowerCase().indexOf(word) === 0) found = found === found ? Infinity : i + 1;
    });
    return found === Infinity ? NaN : found;
  }

  // The LFO's shape: a name, a morph as shown ("Sin>Tri 45%", the two neighbours and the way
  // between), or a number from 1 to 4.
  function parseShape(param, t) {
    var m = /^([a-z]+) ?[>\u203a] ?([a-z]+) ?(\d+(?:\.\d*)?) ?%$/.exec(t);
    if (m) {
      var from = shapeNumber(m[1]), way = Number(m[3]);
      return shapeNumber(m[2]) === from + 1 && way <= 100 ? from + way / 100 : NaN;
    }
    return /^[a-z]/.test(t) ? shapeNumber(t) : parseNumber(param, t);
  }

  var typedByKey = {lfo_sync_rate: parseSyncRate, lfo_waveform: parseShape};

  // The plain value a typed text gives for param, snapped and within its range; NaN for a
  // text that is none. Switches and outputs are never typed.
  function parse(param, typed) {
    if (typeof typed !== "string" || typed.length > MAX_TYPED) return NaN;
    if (param.output || param.kind === "toggle" || param.kind === "bypass") return NaN;
    var t = typed.trim().toLowerCase().replace(/\s+/g, " ").replace(/\u2212/g, "-");
    var v = (typedByKey[param.key] || parseNumber)(param, t);
    if (!isFinite(v)) return NaN;
    v = snap(param, v);
    return v === 0 ? 0 : v;  // never -0: "-0" typed is zero
  }

  return {text: text, spoken: spoken, clamp: clamp, toTravel: toTravel, fromTravel: fromTravel, snap: snap,
          detents: detents, parse: parse};
})();

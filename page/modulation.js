// The pedal's modulation made readable: the modulated position as a number, a band over the
// positions the LFO and the envelope sweep the pedal over, and a lit end of the track while
// the modulation pins the pedal there, pushing beyond it.
//
// The band is an estimate, from the pedal's own position:
// - the LFO adds its cycle's lowest to highest contribution, from the tuning module (the
//   engine's own LFO code, with amount, bias, skew and shape); a shape into random hold
//   takes any value of the shape's range, so there the range is the whole -1..1 plus bias,
//   scaled by the amount;
// - the envelope adds 0 up to the level it reached lately (the highest level of the last
//   moments, falling back over PEAK_FALL_MS) times its depth: how far the envelope reaches
//   depends on how hard one plays, which only the playing can tell.
// The engine adds both and holds the sum within 0..100 %, so the band is cut at the ends.
"use strict";

var YawpaModulation = (function () {
  var LFO_POINTS = 192;
  var PEAK_FALL_MS = 1500;   // the envelope's reach falls back to 1/e of itself in this time
  var PEAK_MOST = 16;        // a level beyond any sane input (+24 dBFS): the reach stays finite
  var AT_END = 0.05;         // percent: a modulated position this close to an end sits there
  var NO_BAND = 0.0005;      // travel: a band narrower than this is no band

  var P = {};
  var s = {position: NaN, lfoOn: false, lfoLow: 0, lfoHigh: 0, envOn: false, amount: NaN,
           mod: NaN, lfo: 0, env: 0, peak: 0, peakTime: 0};
  var view = null, shown = {};
  var part = null;  // what the pedal shows is drawn in the next animation frame
  var numberPart = null;  // the number follows at READOUT_MS

  function known(v, fallback) { return v === v ? v : fallback; }

  function value(key) {
    var c = YawpaControls.byIndex(P[key].index);
    return known(c.value, P[key].def);
  }

  // The LFO's lowest and highest contribution over a cycle, in travel.
  function lfoRange() {
    if (!s.lfoOn) return [0, 0];
    if (value("lfo_waveform") > 3) {
      var depth = value("lfo_amount") * 0.005, bias = value("lfo_bias") * 0.01;
      return [(bias - 1) * depth, (bias + 1) * depth];
    }
    var cycle = YawpaTuning.lfoCycle(LFO_POINTS);
    if (!cycle) return [0, 0];
    return [Math.min.apply(null, cycle), Math.max.apply(null, cycle)];
  }

  // The envelope's reach now: its recent highest level times its depth.
  function envReach(now) {
    if (!s.envOn) return 0;
    var held = s.peak * Math.exp(-(now - s.peakTime) / PEAK_FALL_MS);
    return held * known(s.amount, 0) * 0.5;
  }

  function clamp01(v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

  // What the pedal shows: the band (travel, cut at the ends), which ends cut it, where the
  // modulation pins the pedal, and the readout.
  function reading() {
    var position = known(s.position, P.position.def) / 100;
    var reach = envReach(performance.now());
    var low = position + s.lfoLow + Math.min(0, reach), high = position + s.lfoHigh + Math.max(0, reach);
    var band = high - low >= NO_BAND && low === low && high === high;
    // Pinned: the engine's sum of the pedal and both contributions lies beyond the end the
    // modulated position sits at.
    var pushed = position + known(s.lfo, 0) + known(s.env, 0);
    var pinned = s.mod !== s.mod ? "" : s.mod >= 100 - AT_END && pushed > 1 ? "toe" : s.mod <= AT_END && pushed < 0 ? "heel" : "";
    var mod = YawpaFormat.clamp(P.mod_position, s.mod), spoken = YawpaFormat.spoken(P.mod_position, mod);
    return {
      band: band, low: band ? clamp01(low).toFixed(4) : "0", high: band ? clamp01(high).toFixed(4) : "0",
      cutToe: band && high > 1, cutHeel: band && low < 0,
      pinned: pinned,
      text: "\u2192 " + YawpaFormat.text(P.mod_position, mod),
      now: mod === mod ? String(Math.round(mod)) : "0",
      spoken: pinned ? spoken + ", pinned at the " + pinned : spoken,
    };
  }

  // Touches the page only where what it shows changed: outputs come 25 to 30 times a second.
  function show() {
    if (!view) return;
    var r = reading(), o = shown;
    if (r.band !== o.band) view.band.hidden = !r.band;
    if (r.low !== o.low) view.root.style.setProperty("--band-low", r.low);
    if (r.high !== o.high) view.root.style.setProperty("--band-high", r.high);
    if (r.cutToe !== o.cutToe) view.band.classList.toggle("cut-toe", r.cutToe);
    if (r.cutHeel !== o.cutHeel) view.band.classList.toggle("cut-heel", r.cutHeel);
    if (r.pinned !== o.pinned) view.root.dataset.pinned = r.pinned;
    shown = r;
    numberPart.mark();
  }

  // The number, read by eye and by assistive technology, a few times a second at most; the
  // frame's writers touch only what changed.
  function showNumber() {
    YawpaFrame.text(view.readout, shown.text);
    YawpaFrame.attribute(view.readout, "aria-valuenow", shown.now);
    YawpaFrame.attribute(view.readout, "aria-valuetext", shown.spoken);
  }

  function lfoChanged() {
    s.lfoOn = value("lfo_on") >= 0.5;
    var range = lfoRange();
    s.lfoLow = range[0];
    s.lfoHigh = range[1];
  }

  var takes = {
    position: function (v) { s.position = v; },
    lfo_on: lfoChanged, lfo_waveform: lfoChanged, lfo_amount: lfoChanged, lfo_bias: lfoChanged,
    lfo_skew: lfoChanged,
    env_on: function (v) { s.envOn = v >= 0.5; },
    env_amount: function (v) { s.amount = v; },
  };

  // Output 35 comes as the envelope's contribution; its level is what lasts across a turn of
  // the amount knob.
  function takeEnv(v) {
    var now = performance.now();
    var l = YawpaEnvMeter.level(v, s.amount, s.envOn);
    var held = s.peak * Math.exp(-(now - s.peakTime) / PEAK_FALL_MS);
    if (l === l && l > held) {
      s.peak = Math.min(l, PEAK_MOST);
      s.peakTime = now;
    } else if (held < s.peak) {
      s.peak = held;
      s.peakTime = now;
    }
    s.env = v;
  }

  var outputs = {
    mod_position: function (v) { s.mod = v; },
    lfo_out: function (v) { s.lfo = v; },
    env_out: takeEnv,
  };

  // Builds the band, the ends and the readout into the pedal control c.
  function start(c) {
    YAWPA_PARAMS.forEach(function (p) { P[p.key] = p; });
    var band = document.createElement("div");
    band.className = "pedal-band";
    band.hidden = true;
    c.input.insertBefore(band, c.input.querySelector(".pedal-mod"));
    ["toe", "heel"].forEach(function (end) {
      var pin = document.createElement("div");
      pin.className = "pedal-pin " + end;
      c.input.appendChild(pin);
    });
    // A meter: a value that can be read, not set, and not a live region; its number comes
    // 25 to 30 times a second.
    var readout = document.createElement("div");
    readout.className = "pedal-modulated";
    readout.setAttribute("role", "meter");
    readout.setAttribute("aria-label", P.mod_position.title);
    readout.setAttribute("aria-valuemin", "0");
    readout.setAttribute("aria-valuemax", "100");
    // Under the pedal's own value, where it reads as where the modulation has taken it; below
    // the heel it would read as the heel's.
    c.root.insertBefore(readout, c.valueText.nextSibling);
    view = {root: c.root, band: band, readout: readout};
    part = YawpaFrame.part(show, YawpaFrame.OUTPUT_MS);
    numberPart = YawpaFrame.part(showNumber, YawpaFrame.READOUT_MS);
    s.position = c.value;
    lfoChanged();
    show();
  }

  // An output's readout, a meter: its text, its number and its words, each set only when it
  // changed (the frame's writers).
  function readout(e, param, v) {
    v = YawpaFormat.clamp(param, v);  // a value beyond the output's range reads as its end
    YawpaFrame.text(e, YawpaFormat.text(param, v));
    YawpaFrame.attribute(e, "aria-valuenow", String(v === v ? v : param.min));
    YawpaFrame.attribute(e, "aria-valuetext", YawpaFormat.spoken(param, v));
  }

  return {
    start: start,
    readout: readout,
    // An input value changed (user or editor).
    control: function (key, v) {
      if (!view || !takes[key]) return;
      takes[key](v);
      part.markAtOnce();
    },
    // An output arrived from the editor.
    output: function (key, v) {
      if (!view || !outputs[key]) return;
      outputs[key](v);
      part.mark();
    },
  };
})();

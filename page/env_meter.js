// The envelope set up by eye: the input level the follower hears, in dBFS, against the level
// that moves the pedal its full travel at the current amount, so that a player sees how hard
// a hit has to be; and a picture of the follower's rise and fall for the current attack and
// release.
"use strict";

var YawpaEnvMeter = (function () {
  var DB_LOW = -60, DB_HIGH = 0;  // the meter's scale, dBFS
  var TAUS = 3;                   // the picture shows each slope for three time constants (95 %)
  var POINTS = 96;                // per slope in the picture

  var P = {};
  var s = {on: false, amount: NaN, attack: NaN, release: NaN, out: NaN};
  var meter = null, shape = null, shown = {}, meterPart = null, textPart = null;

  // The follower's level (|input| through attack and release, 1 at full scale) from its
  // contribution to the position: env_out = level * depth, depth = amount * 0.5 in travel per
  // unit of level. NaN where it cannot be told: the envelope off (its contribution is then 0
  // whatever the level), no amount, or an output that is not a number. A sign against the
  // amount's is a message crossing a turn of the knob: no level.
  function level(out, amount, on) {
    var depth = amount * 0.5;
    if (!on || depth !== depth || depth === 0 || out !== out) return NaN;
    var l = out / depth;
    return l > 0 ? l : 0;
  }

  function db(l) { return 20 * Math.log10(l); }

  // The level at which the envelope alone moves the pedal from end to end.
  function fullTravel(amount) { return 1 / Math.abs(amount * 0.5); }

  // Where on the meter a level in dB lies, 0..1.
  function place(d) { return d <= DB_LOW ? 0 : d >= DB_HIGH ? 1 : (d - DB_LOW) / (DB_HIGH - DB_LOW); }

  // What the meter shows: the shown text, what a screen reader says, and the places.
  function reading() {
    var l = level(s.out, s.amount, s.on);
    var full = db(fullTravel(s.amount));
    var r = {text: "\u2014", spoken: "unknown", now: DB_LOW, bar: 0, over: false,
             mark: full === full && full <= DB_HIGH ? place(full) : -1};
    if (l === l) {
      var d = db(l);
      r.now = d < DB_LOW ? DB_LOW : d > DB_HIGH ? DB_HIGH : Math.round(d);
      r.bar = place(d);
      r.over = d > DB_HIGH;
      r.text = d < DB_LOW ? "< \u221260 dB" : r.over ? "> 0 dB" : dbText(d);
      r.spoken = d < DB_LOW ? "below minus 60 decibels" : r.over ? "above 0 decibels" : dbSpoken(d);
    }
    if (r.mark >= 0) r.spoken += "; full travel at " + dbSpoken(full);
    return r;
  }

  function dbText(d) {
    var v = Math.round(d);
    return (v < 0 ? "\u2212" + -v : String(v)) + " dB";
  }

  function dbSpoken(d) {
    var v = Math.round(d);
    return (v < 0 ? "minus " + -v : String(v)) + " decibels";
  }

  // Touches the page only where what it shows changed: outputs come 25 to 30 times a second.
  function showMeter() {
    if (!meter) return;
    var r = reading(), o = shown.meter || {};
    if (r.bar !== o.bar) meter.root.style.setProperty("--level", r.bar.toFixed(4));
    if (r.mark !== o.mark) {
      meter.root.style.setProperty("--full", Math.max(0, r.mark).toFixed(4));
      meter.root.classList.toggle("no-full", r.mark < 0);
    }
    if (r.over !== o.over) meter.root.classList.toggle("over", r.over);
    shown.meter = r;
    textPart.mark();
  }

  // The level in words and figures, read by eye, a few times a second at most.
  function showText() {
    var r = shown.meter;
    YawpaFrame.text(meter.text, r.text);
    YawpaFrame.attribute(meter.root, "aria-valuenow", String(r.now));
    YawpaFrame.attribute(meter.root, "aria-valuetext", r.spoken);
  }

  // --- The rise and fall ---------------------------------------------------------------

  function ms(key, v) { return v === v ? v : P[key].def; }

  // A note held until the follower has risen 95 %, then let go until it has fallen 95 %, on
  // one time axis: a short attack against a long release is a step and a long tail.
  function drawShape(ctx, w, h) {
    var a = ms("env_attack", s.attack), r = ms("env_release", s.release);
    var rise = TAUS * a, total = rise + TAUS * r;
    var top = 3, bottom = h - 2;
    function x(t) { return t / total * w; }
    function y(v) { return bottom - v * (bottom - top); }
    var root = parseFloat(getComputedStyle(document.documentElement).fontSize) || 15;
    var css = getComputedStyle(document.documentElement);
    ctx.fillStyle = "rgba(255, 255, 255, 0.06)";  // the note being played
    ctx.fillRect(0, top, x(rise), bottom - top);
    ctx.beginPath();
    for (var k = 0; k <= 2 * POINTS; ++k) {
      var t = k <= POINTS ? rise * k / POINTS : rise + (total - rise) * (k - POINTS) / POINTS;
      var v = t <= rise ? 1 - Math.exp(-t / a) : (1 - Math.exp(-TAUS)) * Math.exp(-(t - rise) / r);
      if (k === 0) ctx.moveTo(x(t), y(v));
      else ctx.lineTo(x(t), y(v));
    }
    ctx.strokeStyle = css.getPropertyValue("--accent-2").trim();
    ctx.lineWidth = 1.5 * root / 15;  // in step with the panel, as its other pictures
    ctx.stroke();
    ctx.fillStyle = css.getPropertyValue("--text-dim").trim();
    ctx.font = "400 " + Math.max(10, root * 0.7).toFixed(1) + "px system-ui, sans-serif";  // 10 px or more
    ctx.textAlign = "right";
    ctx.textBaseline = "top";
    ctx.fillText(total >= 1000 ? (total / 1000).toFixed(1) + " s" : total.toFixed(0) + " ms", w - 2, 1);
  }

  function showShape() {
    if (!shape) return;
    var label = "Envelope rises in " + YawpaFormat.spoken(P.env_attack, ms("env_attack", s.attack)) +
                " and falls in " + YawpaFormat.spoken(P.env_release, ms("env_release", s.release));
    if (label === shown.shape) return;
    shown.shape = label;
    shape.canvas.setAttribute("aria-label", label);
    shape.redraw();
  }

  // --- What the panel hands in -----------------------------------------------------------

  var takes = {
    env_on: function (v) { s.on = v >= 0.5; showMeter(); },
    env_amount: function (v) { s.amount = v; showMeter(); },
    env_attack: function (v) { s.attack = v; showShape(); },
    env_release: function (v) { s.release = v; showShape(); },
  };

  function start() {
    YAWPA_PARAMS.forEach(function (p) { P[p.key] = p; });
    var root = document.getElementById("env-level");
    meter = {root: root, text: root.querySelector(".env-level-text")};
    meterPart = YawpaFrame.part(showMeter, YawpaFrame.OUTPUT_MS);  // outputs draw in an animation frame
    textPart = YawpaFrame.part(showText, YawpaFrame.READOUT_MS);
    shape = YawpaPictures.canvasPicture(document.getElementById("env-shape"), drawShape);
    showMeter();
    showShape();
  }

  return {
    start: start,
    level: level,
    // An input value changed (user or editor).
    control: function (key, v) { if (takes[key]) takes[key](v); },
    // Output 35, the envelope's contribution.
    output: function (v) {
      s.out = v;
      if (meterPart) meterPart.mark();
    },
  };
})();

// The panel: builds every control from the generated parameter list, binds the page to the
// editor (or to the preview stand-in), and keeps the pictures in step with the values. The
// host's outputs arrive many times a second: a message stores its value and marks what it
// feeds, and the next animation frame draws what changed (frame.js).
"use strict";

(function () {
  var P = {};  // parameters by state key
  YAWPA_PARAMS.forEach(function (p) { P[p.key] = p; });

  var MOD_FRESH_MS = 250;  // a modulated position older than this gives way to the pedal's own
  var LFO_POINTS = 192;

  var live = {mod: NaN, modTime: 0, phase: NaN, lfo: NaN, env: NaN};
  var response, lfoShape, pedal, modBand, lfoReadouts, envMeter, formantReadout;
  var READOUT_MS = YawpaFrame.READOUT_MS;  // numbers read by eye change at most this often
  var OUTPUT_MS = YawpaFrame.OUTPUT_MS;    // what moves with the outputs, at most this often
  var lfoCycle = null;  // the LFO's cycle for its picture; null: computed again at the next paint
  var modExpiry = 0;    // the timer that gives the pedal's own position back to the picture

  function $(id) { return document.getElementById(id); }

  function knobs(parent, list) {
    list.forEach(function (entry) { YawpaControls.knob(P[entry[0]], parent, entry[1]); });
  }

  function voice(id, prefix) {
    var row = $(id);
    ["jaw", "tongue", "color", "sex", "age"].forEach(function (name) {
      YawpaControls.knob(P[prefix + "_" + name], row, name.charAt(0).toUpperCase() + name.slice(1));
    });
  }

  function build() {
    YawpaControls.toggle(P.bypass, $("top-controls"), "Bypass");
    pedal = YawpaControls.pedal(P.position, $("pedal-area"));
    YawpaControls.knob(P.mix, $("pedal-area"), "Mix");
    voice("voice-toe", "toe");
    YawpaControls.toggle(P.mid_on, $("voice-mid").querySelector(".voice-head"), "On");
    voice("voice-mid", "mid");
    voice("voice-heel", "heel");
    YawpaControls.toggle(P.lfo_on, $("lfo-switches"), "On");
    YawpaControls.toggle(P.lfo_sync, $("lfo-switches"), "Sync");
    knobs($("lfo-knobs"), [["lfo_waveform", "Shape"], ["lfo_amount", "Amount"], ["lfo_bias", "Bias"],
                           ["lfo_skew", "Skew"], ["lfo_free_rate", "Rate"], ["lfo_sync_rate", "Sync rate"],
                           ["lfo_sync_phase", "Offset"]]);
    YawpaControls.toggle(P.env_on, $("env-switches"), "On");
    knobs($("env-knobs"), [["env_amount", "Amount"], ["env_attack", "Attack"], ["env_release", "Release"]]);
  }

  function value(key) { return YawpaControls.byIndex(P[key].index).value; }

  // The parts that a switch turns off: the part, its switch, and what assistive technology
  // is told of the part's other controls while it is off.
  var SWITCHED_PARTS = [
    {part: "voice-mid", key: "mid_on", note: "mid-off-note"},
    {part: "lfo", key: "lfo_on", note: "lfo-off-note"},
    {part: "env", key: "env_on", note: "env-off-note"},
  ];

  // Which controls matter now: the free rate or the synchronised ones; and a part that is off
  // looks off (dimmed, its pictures standing still), each of its other controls described as
  // not applying.
  function showWhatApplies() {
    var sync = value("lfo_sync") >= 0.5;
    YawpaControls.byIndex(P.lfo_free_rate.index).root.classList.toggle("inactive", sync);
    YawpaControls.byIndex(P.lfo_sync_rate.index).root.classList.toggle("inactive", !sync);
    YawpaControls.byIndex(P.lfo_sync_phase.index).root.classList.toggle("inactive", !sync);
    SWITCHED_PARTS.forEach(function (s) {
      var off = !(value(s.key) >= 0.5);
      var part = $(s.part);
      part.classList.toggle("off", off);
      part.querySelectorAll("[role=slider]").forEach(function (input) { YawpaHelp.describe(input, s.note, off); });
    });
  }

  function lfoRuns() { return value("lfo_on") >= 0.5; }

  function pedalPosition() {
    if (live.mod === live.mod && performance.now() - live.modTime < MOD_FRESH_MS) return live.mod / 100;
    var v = value("position");
    return v === v ? v / 100 : P.position.def / 100;
  }

  function hz(f) { return f >= 1000 ? (f / 1000).toFixed(2) + " kHz" : f.toFixed(0) + " Hz"; }

  // What each picture shows, besides the settings (which redraw it when they change).
  function responseInputs() { return [Math.fround(pedalPosition())]; }

  function drawResponse(ctx, w, h) {
    var f = YawpaTuning.formants(responseInputs()[0]);
    YawpaPictures.drawResponse(ctx, w, h, f);
    formantReadout.mark();
  }

  function drawFormantReadout() {
    var f = YawpaTuning.formants(responseInputs()[0]);
    YawpaFrame.text($("formant-readout"),
        f ? "F1 " + hz(f.cutoff[0]) + "  \u00b7  F2 " + hz(f.cutoff[1]) + "  \u00b7  F3 " + hz(f.cutoff[2]) : "");
  }

  // The cycle changes with the LFO's settings (a redraw), the dot with its outputs.
  function drawLfo(ctx, w, h) {
    if (!lfoCycle) lfoCycle = YawpaTuning.lfoCycle(LFO_POINTS);
    YawpaPictures.drawLfo(ctx, w, h, lfoCycle);
  }

  // The LFO's dot, the mark that moves on its picture.
  var lfoDot = {
    inputs: function () { return [live.phase, live.lfo]; },
    box: function (w, h) { return YawpaPictures.lfoDotBox(w, h, live.phase, live.lfo); },
    draw: function (ctx, w, h) { YawpaPictures.drawLfoDot(ctx, w, h, live.phase, live.lfo); },
  };

  // Which picture a setting feeds: the formants come from the pedal and the vocal settings,
  // the LFO's cycle from its own settings; the rest (mix, bypass, the envelope) draw neither.
  var PICTURE_OF = [
    [/^lfo_/, function () { lfoCycle = null; if (lfoShape) lfoShape.redraw(); }],
    [/^(position|mid_on|heel_|mid_|toe_)/, function () { if (response) response.redraw(); }],
  ];

  // A control changed (user or editor): the tuning module follows, the pictures it feeds
  // redraw.
  function controlChanged(c) {
    if (c.value === c.value) YawpaTuning.set(c.param.index, c.value);
    PICTURE_OF.forEach(function (entry) { if (entry[0].test(c.param.key)) entry[1](); });
    if (/^(lfo_sync|mid_on|lfo_on|env_on)$/.test(c.param.key)) showWhatApplies();
    YawpaModulation.control(c.param.key, c.value);
    YawpaEnvMeter.control(c.param.key, c.value);
    YawpaPresets.control();
  }

  // A modulated position holds the picture for MOD_FRESH_MS after the last one arrived; then
  // the pedal's own position shows again, without waiting for another message.
  function watchModExpiry() {
    if (modExpiry) return;
    var left = live.modTime + MOD_FRESH_MS - performance.now();
    modExpiry = setTimeout(function () {
      modExpiry = 0;
      if (performance.now() - live.modTime < MOD_FRESH_MS) watchModExpiry();
      else response.update();
    }, Math.max(0, left));
  }

  // The parts drawn from the outputs, each written only when its text or value differs.
  function drawModBand() { YawpaControls.pedalShowModulation(pedal, live.mod); }

  function drawLfoReadouts() {
    YawpaModulation.readout($("out-phase"), P.lfo_phase, live.phase);
    YawpaModulation.readout($("out-lfo"), P.lfo_out, live.lfo);
  }

  function drawEnvMeter() {
    var meter = $("env-meter");
    var shown = live.env === live.env ? Math.max(-1, Math.min(1, live.env)) : 0;
    YawpaFrame.property(meter, "--level", shown.toFixed(4));
    YawpaFrame.attribute(meter, "aria-valuenow", shown.toFixed(2));
  }

  // An output's value is stored and marks what it feeds; a value equal to the stored one
  // marks nothing (a host may send its outputs on a clock, changed or not).
  var outputs = {
    mod_position: function (v) {
      var stale = performance.now() - live.modTime >= MOD_FRESH_MS;
      live.modTime = performance.now();
      watchModExpiry();
      if (Object.is(v, live.mod) && !stale) return;
      live.mod = v;
      YawpaModulation.output("mod_position", v);
      modBand.mark();
      response.update();
    },
    // The LFO's phase goes on while it is off, but moves nothing: the picture stands still.
    lfo_phase: function (v) {
      if (!lfoRuns() || Object.is(v, live.phase)) return;
      live.phase = v;
      lfoReadouts.mark();
      lfoShape.update();
    },
    // The band and the pinned mark need the LFO's contribution even while it is off (then 0).
    lfo_out: function (v) {
      YawpaModulation.output("lfo_out", v);
      if (!lfoRuns() || Object.is(v, live.lfo)) return;
      live.lfo = v;
      lfoReadouts.mark();
      lfoShape.update();
    },
    env_out: function (v) {
      if (Object.is(v, live.env)) return;
      live.env = v;
      YawpaModulation.output("env_out", v);
      YawpaEnvMeter.output(v);
      envMeter.mark();
    },
  };

  function onValue(index, v) {
    var p = YAWPA_PARAMS[index];
    if (p.output) outputs[p.key](v);
    else YawpaControls.show(YawpaControls.byIndex(index), v);
  }

  // A pixel-ratio change (the window moved to another screen, or a zoom) redraws the
  // pictures at the new density; the query is made again for the ratio after it.
  function watchPixelRatio() {
    matchMedia("(resolution: " + window.devicePixelRatio + "dppx)").addEventListener("change", function () {
      YawpaPictures.restyle();
      response.redraw();
      lfoShape.redraw();
      watchPixelRatio();
    }, {once: true});
  }

  function start() {
    YawpaTuning.load();
    build();
    YawpaModulation.start(pedal);
    // The MIDI pedal's light is no control, but says what it means as the controls do.
    var midiLight = YawpaMidiPedal.start(pedal);
    YawpaHelp.start(YawpaControls.all().concat([midiLight]), $("top-controls"));
    YawpaEnvMeter.start();
    YawpaControls.all().forEach(function (c) {
      c.onChange = controlChanged;
      controlChanged(c);
    });
    // The readout after the picture that marks it: drawn in the same frame when it is due.
    response = YawpaPictures.canvasPicture($("response"), drawResponse, responseInputs, {every: OUTPUT_MS});
    formantReadout = YawpaFrame.part(drawFormantReadout, READOUT_MS);
    lfoShape = YawpaPictures.canvasPicture($("lfo-shape"), drawLfo, null,
                                           {every: OUTPUT_MS, mark: lfoDot});
    modBand = YawpaFrame.part(drawModBand, OUTPUT_MS);
    lfoReadouts = YawpaFrame.part(drawLfoReadouts, READOUT_MS);
    envMeter = YawpaFrame.part(drawEnvMeter, OUTPUT_MS);
    showWhatApplies();
    watchPixelRatio();
    YawpaKeys.start();
    // A followed news link is a navigation away from the page: the editor cancels it and
    // opens the address in the system's browser.
    var withEditor = YawpaProtocol.start({value: onValue, text: YawpaNews.receive, preset: YawpaPresets.receive,
                                          status: YawpaMidiPedal.status});
    YawpaNews.start({
      title: $("news-title"), text: $("news-text"), date: $("news-date"), link: $("news-link"),
      prev: $("news-prev"), next: $("news-next"), count: $("news-count"), badge: $("news-badge"),
      read: $("news-read"), item: $("news-open"), panel: $("news"), close: $("news-close"),
    });
    YawpaPresets.start({
      prev: $("preset-prev"), next: $("preset-next"), open: $("preset-open"), name: $("preset-name"),
      mark: $("preset-mark"), ab: $("ab-switch"), menu: $("preset-menu"), dialog: $("preset-dialog"),
      dialogTitle: $("preset-dialog-title"), fieldRow: $("preset-field-row"), field: $("preset-field"),
      error: $("preset-error"), ok: $("preset-ok"), cancel: $("preset-cancel"), status: $("preset-status"),
    }, withEditor);
  }

  document.addEventListener("DOMContentLoaded", start);
})();

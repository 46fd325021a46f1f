// The panel: builds every control from the generated parameter list, binds the page to the
// editor (or to the preview stand-in), and keeps the pictures in step with the values.
"use strict";

(function () {
  var P = {};  // parameters by state key
  YAWPA_PARAMS.forEach(function (p) { P[p.key] = p; });

  var MOD_FRESH_MS = 250;  // a modulated position older than this gives way to the pedal's own
  var LFO_POINTS = 192;

  var live = {mod: NaN, modTime: 0, phase: NaN, lfo: NaN, env: NaN};
  var response, lfoShape, pedal;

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
      part.querySelectorAll("[role=slider]").forEach(function (input) {
        if (off) input.setAttribute("aria-describedby", s.note);
        else input.removeAttribute("aria-describedby");
      });
    });
  }

  function lfoRuns() { return value("lfo_on") >= 0.5; }

  function pedalPosition() {
    if (live.mod === live.mod && performance.now() - live.modTime < MOD_FRESH_MS) return live.mod / 100;
    var v = value("position");
    return v === v ? v / 100 : P.position.def / 100;
  }

  function hz(f) { return f >= 1000 ? (f / 1000).toFixed(2) + " kHz" : f.toFixed(0) + " Hz"; }

  function drawResponse(ctx, w, h) {
    var f = YawpaTuning.formants(Math.fround(pedalPosition()));
    YawpaPictures.drawResponse(ctx, w, h, f);
    $("formant-readout").textContent =
        f ? "F1 " + hz(f.cutoff[0]) + "  \u00b7  F2 " + hz(f.cutoff[1]) + "  \u00b7  F3 " + hz(f.cutoff[2]) : "";
  }

  function drawLfo(ctx, w, h) {
    YawpaPictures.drawLfo(ctx, w, h, YawpaTuning.lfoCycle(LFO_POINTS), live.phase, live.lfo);
  }

  // A control changed (user or editor): the tuning module follows, the pictures redraw.
  function controlChanged(c) {
    if (c.value === c.value) YawpaTuning.set(c.param.index, c.value);
    if (response) response.redraw();
    if (lfoShape) lfoShape.redraw();
    if (/^(lfo_sync|mid_on|lfo_on|env_on)$/.test(c.param.key)) showWhatApplies();
  }

  var outputs = {
    mod_position: function (v) {
      live.mod = v;
      live.modTime = performance.now();
      YawpaControls.pedalShowModulation(pedal, v);
      response.redraw();
    },
    // The LFO's phase goes on while it is off, but moves nothing: the picture stands still.
    lfo_phase: function (v) {
      if (!lfoRuns()) return;
      live.phase = v;
      $("out-phase").textContent = YawpaFormat.text(P.lfo_phase, v);
      lfoShape.redraw();
    },
    lfo_out: function (v) {
      if (!lfoRuns()) return;
      live.lfo = v;
      $("out-lfo").textContent = YawpaFormat.text(P.lfo_out, v);
      lfoShape.redraw();
    },
    env_out: function (v) {
      live.env = v;
      var meter = $("env-meter");
      var shown = v === v ? Math.max(-1, Math.min(1, v)) : 0;
      meter.style.setProperty("--level", shown.toFixed(4));
      meter.setAttribute("aria-valuenow", shown.toFixed(2));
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
      response.redraw();
      lfoShape.redraw();
      watchPixelRatio();
    YawpaKeys.start();
    }, {once: true});
  }

  function start() {
    YawpaTuning.load();
    build();
    YawpaControls.all().forEach(function (c) {
      c.onChange = controlChanged;
      controlChanged(c);
    });
    response = YawpaPictures.canvasPicture($("response"), drawResponse);
    lfoShape = YawpaPictures.canvasPicture($("lfo-shape"), drawLfo);
    showWhatApplies();
    watchPixelRatio();
    YawpaKeys.start();
    // A followed news link is a navigation away from the page: the editor cancels it and
    // opens the address in the system's browser.
    YawpaProtocol.start({value: onValue, text: YawpaNews.receive});
    YawpaNews.start({
      title: $("news-title"), text: $("news-text"), date: $("news-date"), link: $("news-link"),
      prev: $("news-prev"), next: $("news-next"), count: $("news-count"), badge: $("news-badge"),
      read: $("news-read"), item: $("news-open"), panel: $("news"), close: $("news-close"),
    });
  }

  document.addEventListener("DOMContentLoaded", start);
})();

// A stand-in for the plug-in, for working on the page in a desktop browser: opened without
// the editor (no window.chrome.webview), the page talks to this instead. It echoes every
// gesture value back as the host does, animates the four outputs from the current settings,
// and keeps a news store in memory. Inside the editor it does nothing.
"use strict";

(function () {
  if (window.chrome && window.chrome.webview) return;

  var listeners = [];
  var values = YAWPA_PARAMS.map(function (p) { return Math.fround(p.def); });
  var store = {news: null, latest: {}};

  function deliver(text) {
    setTimeout(function () {
      listeners.forEach(function (f) { f({data: text}); });
    }, 0);
  }

  function sendValue(i) {
    deliver("s " + YawpaProtocol.hex8(i) + " " + YawpaProtocol.hex8(YawpaProtocol.bitsOf(values[i])));
  }

  // The store's compare-and-replace: a tag must match the stored record's first 8
  // characters, "-" stores only into an empty slot.
  function sync(current, payload) {
    var tag = payload.slice(0, payload.charAt(0) === "-" ? 1 : 8);
    var record = payload.slice(tag.length + 1);
    if (tag === "-" ? current === null : current !== null && current.slice(0, 8) === tag) return {stored: record};
    return {conflict: current};
  }

  function news(request) {
    var space = request.indexOf(" ");
    var word = request.slice(0, space), arg = request.slice(space + 1);
    var r;
    if (word === "init") {
      if (store.news !== null) deliver("m kivoV1 initNews " + store.news);
      if (store.latest[arg] !== undefined) deliver("m kivoV1 initLatest " + store.latest[arg]);
      deliver("m kivoV1 initDone ");
    } else if (word === "syncNews") {
      r = sync(store.news, arg);
      if (r.conflict !== undefined) deliver("m kivoV1 syncNewsConflict " + r.conflict);
      else store.news = r.stored;
    } else if (word === "syncLatest") {
      var folder = arg.slice(0, arg.indexOf(" "));
      r = sync(store.latest[folder] === undefined ? null : store.latest[folder], arg.slice(folder.length + 1));
      if (r.conflict !== undefined) deliver("m kivoV1 syncLatestConflict " + r.conflict);
      else store.latest[folder] = r.stored;
    }
  }

  function receive(text) {
    var letter = text.charAt(0);
    if (letter === "g") {
      for (var i = 0; i < values.length; ++i) sendValue(i);
    } else if ("bse".indexOf(letter) >= 0) {
      var parts = text.split(" ");
      var index = parseInt(parts[1], 16), bits = parseInt(parts[2], 16);
      var f = new Float32Array(new Uint32Array([bits]).buffer)[0];
      if (index < 32) {
        values[index] = f;
        sendValue(index);
      }
    } else if (text.slice(0, 9) === "m kivoV1 ") {
      news(text.slice(9));
    }
  }

  // The outputs, roughly as the engine makes them: the LFO's cycle from the tuning module,
  // a pulsing envelope, and their sum on the pedal.
  var phase = 0, time = 0, STEP_S = 0.04;
  function animate() {
    time += STEP_S;
    var sync = values[23] >= 0.5;
    var rate = sync ? 2 : values[24];  // synchronised: as at 120 BPM, one cycle per beat
    phase = (phase + rate * STEP_S) % 1;
    var cycle = YawpaTuning.lfoCycle(128);
    var lfo = cycle && values[18] >= 0.5 ? cycle[Math.floor(phase * 128) % 128] : 0;
    var level = 0.01 * (1 + Math.sin(time * 5.3)) * Math.exp(-((time * 2) % 1) * 3);
    var env = values[27] >= 0.5 ? level * values[28] * 0.5 : 0;
    var p = Math.max(0, Math.min(1, values[0] * 0.01 + lfo + env));
    values[32] = p * 100;
    values[33] = sync ? (phase + values[26] / 360) % 1 : phase;
    values[34] = lfo;
    values[35] = env;
    for (var i = 32; i < 36; ++i) sendValue(i);
  }

  window.YAWPA_PREVIEW = true;  // news links then open in a new tab instead of replacing the page
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage: function (text) { if (typeof text === "string") receive(text); },
    addEventListener: function (type, f) { if (type === "message") listeners.push(f); },
    removeEventListener: function () {},
  };
  setInterval(animate, STEP_S * 1000);
})();

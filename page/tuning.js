// The engine's own formant and LFO code, compiled to WebAssembly at build time and carried
// in tuning_module.js as base64 text (a page loaded from a file: address may not fetch the
// files beside it). The pictures ask it where the formants are and how the LFO moves, so
// they always show what the plug-in plays.
"use strict";

var YawpaTuning = (function () {
  var exports = null;

  function load() {
    try {
      var text = atob(YAWPA_TUNING_WASM);
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      exports = new WebAssembly.Instance(new WebAssembly.Module(bytes), {}).exports;
    } catch (e) {
      exports = null;  // the panel still works; only the pictures stay empty
    }
  }

  function floats(pointer, count) {
    return Array.prototype.slice.call(new Float32Array(exports.memory.buffer, pointer, count));
  }

  return {
    load: load,
    ready: function () { return exports !== null; },
    // Takes a plain input value (index 0..31) into the module's engine record.
    set: function (index, value) { if (exports) exports.tuning_set(index, value); },
    // {cutoff: [3 Hz], q: [3]} at modulated position p (0..1), or null.
    formants: function (p) {
      if (!exports) return null;
      var f = floats(exports.tuning_formants(p), 6);
      return {cutoff: f.slice(0, 3), q: f.slice(3, 6)};
    },
    // One LFO cycle of n points (the LFO's contribution to the position, in fractions).
    lfoCycle: function (n) {
      if (!exports) return null;
      var pointer = exports.tuning_lfo(n);
      return pointer ? floats(pointer, n) : null;
    },
  };
})();

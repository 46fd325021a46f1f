// What changed is drawn in the next animation frame, once. The host sends its outputs many
// times a second, often unchanged; drawing on arrival would repaint and restyle the page for
// every message. Instead a message stores its value and marks the parts it feeds; one frame
// callback then draws each marked part, in the order the parts were added. Nothing is drawn
// while the page is hidden (a closed editor window, a minimised host): marks wait, and are
// drawn when it shows again.
//
//   var meter = YawpaFrame.part(function () { ... draw from stored values ... });
//   meter.mark();  // on a new value: drawn in the next frame, however many marks came
//
// The writers below touch the document only when what it shows differs: a text, an
// attribute or a CSS property written with the same value would still make the engine
// restyle (and often relayout and repaint) what holds it. They remember what they wrote, so
// an element's text, attribute or property is written through them alone.
"use strict";

var YawpaFrame = (function () {
  var parts = [];
  var queued = false;
  var frames = 0;  // frames that drew at least one part, for whoever measures

  function schedule() {
    if (queued || document.hidden) return;
    queued = true;
    requestAnimationFrame(run);
  }

  function run() {
    queued = false;
    if (document.hidden) return;  // the marks wait for visibilitychange
    var drew = false;
    var now = performance.now();
    parts.forEach(function (p) {
      if (!p.marked || p.timer) return;  // a paced part waits for its time
      p.marked = false;  // before drawing: a part may mark itself (or another) for the next frame
      p.last = now;
      p.draw();
      drew = true;
    });
    if (drew) ++frames;
  }

  // every: for a part that need not follow each frame (a number read by eye is read at a
  // few changes a second at most), the milliseconds it waits at least between two draws; a
  // mark within them is drawn when they are over.
  function part(draw, every) {
    var p = {draw: draw, marked: false, every: every || 0, last: -Infinity, timer: 0};
    p.mark = function () {
      p.marked = true;
      var wait = p.last + p.every - performance.now();
      if (wait <= 0) return schedule();
      if (!p.timer) p.timer = setTimeout(function () { p.timer = 0; schedule(); }, wait);
    };
    parts.push(p);
    return p;
  }

  document.addEventListener("visibilitychange", function () {
    if (parts.some(function (p) { return p.marked; })) schedule();
  });

  // What each element was last given, by writer and name: reading it back from the document
  // could cost a style or layout pass of its own.
  var shown = new WeakMap();

  function changed(element, slot, value) {
    var record = shown.get(element);
    if (!record) shown.set(element, record = {});
    if (record[slot] === value) return false;
    record[slot] = value;
    return true;
  }

  function text(element, value) {
    if (changed(element, "text", value)) element.textContent = value;
  }

  function attribute(element, name, value) {
    if (changed(element, "attribute " + name, value)) element.setAttribute(name, value);
  }

  function property(element, name, value) {
    if (changed(element, "style " + name, value)) element.style.setProperty(name, value);
  }

  return {
    part: part,
    text: text,
    attribute: attribute,
    property: property,
    // Numbers read by eye change at most this often (ms): followed at the outputs' 30 a second
    // they only flicker, and each change costs the page a layout and a repaint of its own.
    READOUT_MS: 100,
    frames: function () { return frames; },
    // Whether a part waits to be drawn (a paced one for its time), for whoever measures.
    pending: function () { return parts.some(function (p) { return p.marked; }); },
  };
})();

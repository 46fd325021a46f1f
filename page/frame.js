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
  // A paced part due within this many milliseconds is drawn in the frame that runs now:
  // parts with the same pace then share their frames instead of each bringing its own (a
  // frame costs the Linux editor about as much for a small change as for a large one).
  var SLACK_MS = 10;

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
      if (!p.marked) return;
      if (!p.atOnce && now - p.last < p.every - SLACK_MS) return wake(p);  // waits for its time
      if (p.timer) clearTimeout(p.timer);
      p.timer = 0;
      p.marked = false;  // before drawing: a part may mark itself (or another) for the next frame
      p.atOnce = false;
      p.last = now;
      p.draw();
      drew = true;
    });
    if (drew) ++frames;
  }

  // A marked part's next frame: the next one when it is due, else one when it will be (a
  // timer may fire a little early: it is set again).
  function wake(p) {
    var wait = p.last + p.every - SLACK_MS - performance.now();
    if (wait <= 0) return schedule();
    if (!p.timer) p.timer = setTimeout(function () { p.timer = 0; wake(p); }, wait);
  }

  // every: for a part that need not follow each frame (a number read by eye is read at a
  // few changes a second at most), the milliseconds it waits at least between two draws; a
  // mark within them is drawn when they are over, in the first frame that runs then.
  // markAtOnce: drawn in the next frame whatever the pace (a change the user makes).
  function part(draw, every) {
    var p = {draw: draw, marked: false, atOnce: false, every: every || 0, last: -Infinity, timer: 0};
    p.mark = function () {
      p.marked = true;
      wake(p);
    };
    p.markAtOnce = function () {
      p.marked = true;
      p.atOnce = true;
      schedule();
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

  // The text is the one text node of an inline box of its own inside the element, made at
  // the first write. WebKit repaints the whole section around a block whose own text
  // changed (the formants' 577 by 175 pixels for a new readout), but only the line when the
  // text of an inline inside it changes.
  function text(element, value) {
    if (!changed(element, "text", value)) return;
    var record = shown.get(element);
    var box = record.line && record.line.parentNode;
    if (!box || box.parentNode !== element) {
      box = document.createElement("span");
      record.line = box.appendChild(document.createTextNode(""));
      element.replaceChildren(box);
    }
    record.line.data = value;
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
    // What moves with the outputs (the pictures, the marks, the meters) is drawn at most this
    // often (ms): about 15 times a second, every other value of a host that sends 30, a
    // steady step. Each frame costs the Linux editor's WebKit a few tenths of a percent of a
    // core whatever it changes; 20 a second measured no better than 30 and gave an uneven
    // step against 30 a second.
    OUTPUT_MS: 66,
    // Numbers read by eye change at most this often (ms), about 7 times a second: followed
    // at the outputs' rate they only flicker. Twice the outputs' pace, so that they change
    // in the outputs' frames and bring none of their own.
    READOUT_MS: 132,
    frames: function () { return frames; },
    // Whether a part waits to be drawn (a paced one for its time), for whoever measures.
    pending: function () { return parts.some(function (p) { return p.marked; }); },
  };
})();

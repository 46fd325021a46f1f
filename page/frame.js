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
  var OUTPUT_MS = 66;   // see the exports below
  var READOUT_MS = 132;

  function schedule() {
    if (queued || document.hidden) return;
    queued = true;
    requestAnimationFrame(run);
  }

  // The numbers (parts paced at READOUT_MS) are drawn in frames of their own, between the
  // outputs' frames: WebKit's software path repaints the bounds of all that changed in a
  // frame once the changed boxes are more than about ten, and the numbers' boxes with the
  // outputs' (the response picture cut into bands by the pedal's mark, the LFO's dot, the
  // meters) made that most of the panel, about 7 times a second.
  var lastOutputs = -Infinity;  // when a frame last drew a part paced at OUTPUT_MS

  function due(p, now) { return p.atOnce || now - p.last >= p.every - SLACK_MS; }

  function draw(p, now) {
    if (p.timer) clearTimeout(p.timer);
    p.timer = 0;
    p.marked = false;  // before drawing: a part may mark itself (or another) for the next frame
    p.atOnce = false;
    p.last = now;
    p.draw();
  }

  function run() {
    queued = false;
    if (document.hidden) return;  // the marks wait for visibilitychange
    var now = performance.now();
    var count = 0, outputs = false;
    parts.forEach(function (p) {
      if (!p.marked || p.every === READOUT_MS) return;
      if (!due(p, now)) return wake(p);  // waits for its time
      if (p.every === OUTPUT_MS) outputs = true;
      draw(p, now);
      ++count;
    });
    if (outputs) lastOutputs = now;
    var apart = now - lastOutputs >= OUTPUT_MS / 2 - SLACK_MS;
    parts.forEach(function (p) {
      if (!p.marked || p.every !== READOUT_MS) return;
      if (!due(p, now)) return wake(p);
      // Frames slower than the outputs' pace (a loaded machine) would each draw outputs and
      // never fall between them: a number that has waited an output pace past its own is
      // drawn whatever else the frame holds.
      var overdue = now - p.last >= p.every + OUTPUT_MS;
      if (!p.atOnce && !apart && !overdue) return later(p, lastOutputs + OUTPUT_MS / 2 - now);
      draw(p, now);
      ++count;
    });
    if (count) ++frames;
  }

  // A due number waits for the frame halfway between the outputs' frames.
  function later(p, wait) {
    if (!p.timer) p.timer = setTimeout(function () { p.timer = 0; wake(p); }, Math.max(1, wait));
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

  // A number that moves with the outputs is drawn into a canvas of fixed size that fills
  // its element, its text kept as the canvas's fallback content for assistive technology and
  // whoever reads the element's text. Fallback content is never laid out or painted, and a
  // canvas's new pixels repaint that canvas alone: WebKit's software path paints the bounds
  // of all that changed in a frame once its changed boxes are many, and a text laid out
  // anew (its line, its inline boxes, the old and new text) brought enough of them, with
  // anything else in the frame, to repaint most of the panel.
  var drawn = [];  // the drawn texts: {element, canvas, line, value, look}
  var restyle = false;  // a class changed somewhere: the texts' colours are read again

  function look(t) {
    var cs = getComputedStyle(t.element);
    return {font: cs.fontStyle + " " + cs.fontWeight + " " + cs.fontSize + " " + cs.fontFamily,
            color: cs.color, align: cs.textAlign};
  }

  // The canvas holds its shown size times the pixel ratio; its size is taken when the
  // resize observer reports it, never read in a frame.
  function paintText(t) {
    var c = t.canvas, ratio = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(t.width * ratio)), h = Math.max(1, Math.round(t.height * ratio));
    if (c.width !== w || c.height !== h) { c.width = w; c.height = h; }
    var ctx = c.getContext("2d");
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, t.width, t.height);
    var l = t.look;
    ctx.font = l.font;
    ctx.fillStyle = l.color;
    ctx.textBaseline = "middle";
    var a = l.align === "right" || l.align === "end" ? "right" : l.align === "center" ? "center" : "left";
    ctx.textAlign = a;
    ctx.fillText(t.value, a === "right" ? t.width : a === "center" ? t.width / 2 : 0, t.height / 2);
  }

  var sizes = typeof ResizeObserver === "function" ? new ResizeObserver(function (entries) {
    entries.forEach(function (e) {
      var t = drawn.find(function (d) { return d.canvas === e.target; });
      if (!t) return;
      t.width = e.contentRect.width;
      t.height = e.contentRect.height;
      t.look = look(t);
      paintText(t);
    });
  }) : null;

  // A class that turns a section off (or on) changes the colour its numbers are drawn in;
  // such changes are rare and come from the user, so every drawn text is looked at again.
  var restyleTexts = part(function () {
    restyle = false;
    drawn.forEach(function (t) {
      if (!t.look) return;  // not shown yet: drawn when its size is first reported
      var l = look(t);
      if (l.font === t.look.font && l.color === t.look.color && l.align === t.look.align) return;
      t.look = l;
      paintText(t);
    });
  });
  if (typeof MutationObserver === "function") {
    new MutationObserver(function () {
      if (restyle || !drawn.length) return;
      restyle = true;
      restyleTexts.markAtOnce();
    }).observe(document.documentElement, {attributes: true, attributeFilter: ["class"], subtree: true});
  }

  function drawnText(element) {
    var record = shown.get(element);
    if (record.drawn && record.drawn.canvas.parentNode === element) return record.drawn;
    var canvas = document.createElement("canvas");
    canvas.className = "drawn-text";
    var t = {element: element, canvas: canvas, line: canvas.appendChild(document.createTextNode("")),
             value: "", look: null, width: 0, height: 0};
    element.replaceChildren(canvas);
    drawn = drawn.filter(function (d) { return d.element !== element; });
    drawn.push(t);
    if (sizes) sizes.observe(canvas);
    record.drawn = t;
    return t;
  }

  function text(element, value) {
    if (!changed(element, "text", value)) return;
    var t = drawnText(element);
    t.line.data = value;
    t.value = value;
    if (!t.look || !t.width) return;  // drawn when its size is first reported
    paintText(t);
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
    OUTPUT_MS: OUTPUT_MS,
    // Numbers read by eye change at most this often (ms), about 7 times a second: followed
    // at the outputs' rate they only flicker. Twice the outputs' pace, drawn halfway between
    // two of the outputs' frames (see run).
    READOUT_MS: READOUT_MS,
    frames: function () { return frames; },
    // Whether a part waits to be drawn (a paced one for its time), for whoever measures.
    pending: function () { return parts.some(function (p) { return p.marked; }); },
  };
})();

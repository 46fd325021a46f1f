// The two live drawings: the filter's response with its three formants at the modulated
// pedal position, and one cycle of the LFO with its phase and output. Both are canvases
// drawn at the screen's device pixel ratio, so they stay sharp on high-density screens and
// when the window is resized, and both are painted only in an animation frame after what
// they show changed.
"use strict";

var YawpaPictures = (function () {
  var F_LOW = 100, F_HIGH = 8000;  // Hz, the response's frequency axis
  var DB_LOW = -30, DB_HIGH = 42;  // its level axis; a formant's peak gain is its Q
  var WEIGHTS = [1, 0.446683586, 0.251188636];  // the bands' levels in the wet sum

  // What the drawings read from the style sheet: reading a computed style makes the engine
  // bring every style up to date first, so it is read once and kept until the window's size
  // (the root font follows it) or the pixel ratio changes.
  var styles = null;

  function style() {
    if (!styles) {
      var computed = getComputedStyle(document.documentElement);
      styles = {computed: computed, root: parseFloat(computed.fontSize) || 15, colours: {}};
    }
    return styles;
  }

  function restyle() { styles = null; }

  // Lines, dots and offsets are sized for the default panel (a 15 px root) and grow and
  // shrink with it, as the rest of the panel does. Labels stay at 10 px or more.
  function unit() { return style().root / 15; }

  function font(weight, rem) {
    return weight + " " + Math.max(10, style().root * rem).toFixed(1) + "px system-ui, sans-serif";
  }

  function colour(name) {
    var s = style();
    if (!(name in s.colours)) s.colours[name] = s.computed.getPropertyValue(name).trim();
    return s.colours[name];
  }

  // A box in CSS pixels as the whole device pixels it touches, a pixel more all round for
  // the antialiased edge, within the canvas; null for none.
  function devicePixels(box, ratio, canvas) {
    if (!box) return null;
    var x = Math.max(0, Math.floor(box.x * ratio) - 1), y = Math.max(0, Math.floor(box.y * ratio) - 1);
    var right = Math.min(canvas.width, Math.ceil((box.x + box.w) * ratio) + 1);
    var bottom = Math.min(canvas.height, Math.ceil((box.y + box.h) * ratio) + 1);
    return right > x && bottom > y ? {x: x, y: y, w: right - x, h: bottom - y} : null;
  }

  // The smallest box holding both (either may be null).
  function union(a, b) {
    if (!a || !b) return a || b;
    var x = Math.min(a.x, b.x), y = Math.min(a.y, b.y);
    return {x: x, y: y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y};
  }

  function sameList(a, b) {
    if (!a || a.length !== b.length) return false;
    for (var i = 0; i < a.length; ++i) if (!Object.is(a[i], b[i])) return false;
    return true;
  }

  // A canvas drawn in the next animation frame (YawpaFrame). update() asks for a repaint if
  // what the picture shows changed: inputs() lists the values it depends on, and a frame
  // whose list equals the one last painted paints nothing. redraw() repaints whatever the
  // list says (new settings, size or pixel ratio). The backing store is the shown size times
  // the pixel ratio, never larger; the shown size is taken when the resize observer reports
  // it, so a paint reads no layout. draw(ctx, w, h) works in CSS pixels.
  //
  // options.every: update()'s pace (YawpaFrame.part's every); redraw() is drawn at once.
  // options.mark, for a picture where only a small mark moves with the outputs (a dot on a curve
  // that stays): {inputs(), box(w, h), draw(ctx, w, h)}, box giving the box the mark covers
  // ({x, y, w, h}, CSS pixels) or null for none. The rest of the picture is kept in a canvas
  // of its own; a frame in which only the mark's inputs changed puts the rest back under the
  // old and the new box and draws the mark anew, so that the page repaints a small box, not
  // the canvas.
  // WebKit's software path repaints and hands over the bounds of all that changed in a
  // frame unless the changes cover under a quarter of them: a whole canvas repainted each
  // frame far from the other moving parts makes the whole panel's middle the frame's cost.
  function canvasPicture(canvas, draw, inputs, options) {
    var mark = options && options.mark;
    var picture = {canvas: canvas, width: 0, height: 0, painted: null, forced: true, ctx: null,
                   rest: null, markPainted: null, markBox: null};
    function context(w, h, ratio) {
      var pw = Math.round(w * ratio), ph = Math.round(h * ratio);
      if (canvas.width !== pw || canvas.height !== ph) {
        canvas.width = pw;
        canvas.height = ph;
      }
      return picture.ctx || (picture.ctx = canvas.getContext("2d"));
    }
    // The whole picture, the rest kept apart when a mark moves on it.
    function paintAll(ctx, w, h, ratio) {
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, w, h);
      draw(ctx, w, h);
      if (!mark) return;
      var rest = picture.rest || (picture.rest = document.createElement("canvas"));
      rest.width = canvas.width;
      rest.height = canvas.height;
      rest.getContext("2d").drawImage(canvas, 0, 0);
      picture.markBox = null;
      paintMark(ctx, w, h, ratio);  // on the whole picture: puts back only the mark's box
    }
    // The mark alone: the rest back under the box that holds its old and its new place (one
    // box: WebKit paints a frame's changes as one box once they are more than ten), then the
    // mark where it is now.
    function paintMark(ctx, w, h, ratio) {
      var now = devicePixels(mark.box(w, h), ratio, canvas);
      var both = union(picture.markBox, now);
      if (both) {
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(both.x, both.y, both.w, both.h);
        ctx.drawImage(picture.rest, both.x, both.y, both.w, both.h, both.x, both.y, both.w, both.h);
      }
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      if (now) mark.draw(ctx, w, h);
      picture.markBox = now;
    }
    function paint() {
      var now = inputs ? inputs() : [];
      var markNow = mark ? mark.inputs() : [];
      var whole = picture.forced || !sameList(picture.painted, now);
      if (!whole && sameList(picture.markPainted, markNow)) return;
      var ratio = window.devicePixelRatio || 1;
      var w = picture.width, h = picture.height;
      if (!w || !h) return;  // not shown: painted when it gets a size
      picture.forced = false;
      picture.painted = now;
      picture.markPainted = markNow;
      var ctx = context(w, h, ratio);
      if (whole) paintAll(ctx, w, h, ratio);
      else paintMark(ctx, w, h, ratio);
    }
    var part = YawpaFrame.part(paint, options && options.every);
    picture.update = part.mark;
    picture.redraw = function () {
      picture.forced = true;
      part.markAtOnce();
    };
    // The observer runs after layout, so the size read here costs no layout of its own.
    new ResizeObserver(function () {
      picture.width = canvas.clientWidth;
      picture.height = canvas.clientHeight;
      restyle();
      picture.redraw();
    }).observe(canvas);
    return picture;
  }

  // Level in dB of the three band-passes' weighted sum at frequency f (analogue prototype of
  // the engine's state-variable band-pass: gain Q at its centre).
  function level(formants, f) {
    var re = 0, im = 0;
    for (var i = 0; i < 3; ++i) {
      var x = f / formants.cutoff[i], q = formants.q[i];
      var dr = 1 - x * x, di = x / q, d = dr * dr + di * di;
      re += WEIGHTS[i] * (x * x / q) / d;
      im += WEIGHTS[i] * (x * dr) / d;
    }
    return 10 * Math.log10(re * re + im * im + 1e-12);
  }

  function xOf(f, w) { return Math.log(f / F_LOW) / Math.log(F_HIGH / F_LOW) * w; }
  function yOf(db, h) { return (DB_HIGH - db) / (DB_HIGH - DB_LOW) * h; }

  function drawGrid(ctx, w, h) {
    var u = unit();
    ctx.strokeStyle = colour("--grid");
    ctx.fillStyle = colour("--text-dim");
    ctx.lineWidth = Math.max(1, u);
    ctx.font = font(400, 0.7);
    ctx.textBaseline = "bottom";
    [200, 500, 1000, 2000, 5000].forEach(function (f) {
      var x = Math.round(xOf(f, w)) + 0.5;
      ctx.beginPath();
      ctx.moveTo(x, 0);
      ctx.lineTo(x, h);
      ctx.stroke();
      ctx.fillText(f >= 1000 ? f / 1000 + "k" : String(f), x + 3 * u, h - 2 * u);
    });
    [0, 20].forEach(function (db) {
      var y = Math.round(yOf(db, h)) + 0.5;
      ctx.beginPath();
      ctx.moveTo(0, y);
      ctx.lineTo(w, y);
      ctx.stroke();
    });
  }

  function drawResponse(ctx, w, h, formants) {
    var u = unit();
    drawGrid(ctx, w, h);
    if (!formants) return;
    var curve = new Path2D();
    for (var px = 0; px <= w; px += 1) {
      var f = F_LOW * Math.pow(F_HIGH / F_LOW, px / w);
      var y = yOf(level(formants, f), h);
      if (px === 0) curve.moveTo(px, y);
      else curve.lineTo(px, y);
    }
    var area = new Path2D(curve);
    area.lineTo(w, h);
    area.lineTo(0, h);
    area.closePath();
    var gradient = ctx.createLinearGradient(0, 0, 0, h);
    gradient.addColorStop(0, colour("--accent-fill"));
    gradient.addColorStop(1, "rgba(0, 0, 0, 0)");
    ctx.fillStyle = gradient;
    ctx.fill(area);
    ctx.strokeStyle = colour("--accent");
    ctx.lineWidth = 2 * u;
    ctx.stroke(curve);
    ctx.fillStyle = colour("--text");
    ctx.textBaseline = "top";
    ctx.font = font(600, 0.75);
    for (var i = 0; i < 3; ++i) {
      var x = xOf(formants.cutoff[i], w);
      var top = yOf(level(formants, formants.cutoff[i]), h);
      ctx.beginPath();
      ctx.arc(x, top, 3 * u, 0, 2 * Math.PI);
      ctx.fill();
      var label = "F" + (i + 1);
      var tx = Math.min(Math.max(x - ctx.measureText(label).width / 2, 2), w - 24 * u);
      ctx.fillText(label, tx, Math.max(top - 20 * u, 2));
    }
  }

  // The LFO's picture: its cycle on the centre line, and a dot at its phase and output that
  // moves on it (drawn by drawLfoDot).
  function lfoScale(h) { return {mid: h / 2, scale: h / 2 - 3 * unit()}; }  // +-1 of travel fills the height

  function drawLfo(ctx, w, h, cycle) {
    var u = unit();
    var mid = lfoScale(h).mid, scale = lfoScale(h).scale;
    ctx.strokeStyle = colour("--grid");
    ctx.lineWidth = Math.max(1, u);
    ctx.beginPath();
    ctx.moveTo(0, Math.round(mid) + 0.5);
    ctx.lineTo(w, Math.round(mid) + 0.5);
    ctx.stroke();
    if (cycle) {
      ctx.beginPath();
      for (var k = 0; k <= cycle.length; ++k) {
        var v = cycle[k % cycle.length];
        var y = mid - Math.max(-1, Math.min(1, v)) * scale;
        if (k === 0) ctx.moveTo(0, y);
        else ctx.lineTo(k / cycle.length * w, y);
      }
      ctx.strokeStyle = colour("--accent-2");
      ctx.lineWidth = 2 * u;
      ctx.stroke();
    }
  }

  // The dot at the LFO's phase (across) and output (up): its centre and radius, or null
  // when either is not known.
  function lfoDot(w, h, phase, out) {
    if (!(phase === phase && out === out)) return null;
    var s = lfoScale(h);
    return {x: Math.max(0, Math.min(1, phase)) * w, y: s.mid - Math.max(-1, Math.min(1, out)) * s.scale, r: 3.5 * unit()};
  }

  function lfoDotBox(w, h, phase, out) {
    var d = lfoDot(w, h, phase, out);
    return d && {x: d.x - d.r, y: d.y - d.r, w: 2 * d.r, h: 2 * d.r};
  }

  function drawLfoDot(ctx, w, h, phase, out) {
    var d = lfoDot(w, h, phase, out);
    if (!d) return;
    ctx.fillStyle = colour("--text");
    ctx.beginPath();
    ctx.arc(d.x, d.y, d.r, 0, 2 * Math.PI);
    ctx.fill();
  }

  return {canvasPicture: canvasPicture, restyle: restyle, drawResponse: drawResponse, drawLfo: drawLfo,
          lfoDotBox: lfoDotBox, drawLfoDot: drawLfoDot};
})();

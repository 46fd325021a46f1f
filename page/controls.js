// The panel's controls: knobs, the pedal and switches, one per input parameter. Each control
// turns the user's gestures into the protocol's "b", "s", "e" messages and shows the values
// the editor sends. A drag, a held key or a burst of wheel turns is one gesture: "b" with its
// first new value, "s" for each further value, "e" with the last. A click on a switch, a
// double-click, Ctrl- or Alt-click (or Delete) that resets to the default, a typed value are
// gestures of one value ("b", "e"). Escape during a gesture ends it where it began.
// While the user holds a gesture, values arriving for that control are not shown: the
// control does not jump away under the user's hand, and the host echoes the final value.
"use strict";

var YawpaControls = (function () {
  var KNOB_DRAG_PIXELS = 200;  // CSS pixels of vertical drag for a knob's whole travel
  var FINE = 0.1;              // Shift: a tenth of the usual speed
  var KEY_STEP = 0.01;         // travel per arrow key
  // A wheel notch moves a fiftieth of the travel (50 notches end to end) on any continuous
  // control, whatever its scale: 2 % on a percent knob, 4 % on a bipolar one, the same
  // ratio each notch on a rate or a time. The LFO's shape stops on each pure shape on the
  // way. An integer (the sync rate) moves one value a notch; Shift moves a tenth as far.
  var WHEEL_STEP = 0.02;
  var KEY_PAGE = 0.1;          // travel per Page Up or Page Down
  var WHEEL_PIXELS = 100;      // one wheel notch, in the wheel event's pixels
  var WHEEL_GESTURE_MS = 300;  // a wheel gesture ends this long after the last notch
  var DETENT_TRAVEL = 0.02;    // a drag within this travel of a detent rests on it
  var SVG = "http://www.w3.org/2000/svg";

  var controls = [];

  function element(tag, className, parent) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (parent) parent.appendChild(e);
    return e;
  }

  function svgElement(tag, attributes, parent) {
    var e = document.createElementNS(SVG, tag);
    for (var name in attributes) e.setAttribute(name, attributes[name]);
    parent.appendChild(e);
    return e;
  }

  // --- Values ------------------------------------------------------------------------

  // The travel (0..1) a value stands at; an unknown value counts as the default.
  function travelOf(c) {
    var v = c.value === c.value ? c.value : c.param.def;
    return YawpaFormat.toTravel(c.param, YawpaFormat.clamp(c.param, v));
  }

  function render(c) {
    var p = c.param;
    var known = c.value === c.value;
    var shown = known ? YawpaFormat.clamp(p, c.value) : p.min;
    // A fine move shows one more decimal, so that it is seen to move at all.
    c.valueText.textContent = YawpaFormat.text(p, c.value, Boolean(c.gesture && c.gesture.fine));
    if (c.kind === "switch") {
      c.input.setAttribute("aria-checked", known && c.value >= 0.5 ? "true" : "false");
    } else {
      c.input.setAttribute("aria-valuenow", String(shown));
      c.input.setAttribute("aria-valuetext", YawpaFormat.spoken(p, c.value));
      c.draw(c, known ? YawpaFormat.toTravel(p, shown) : 0);
    }
    c.root.classList.toggle("unknown", !known);
    c.rendered = true;
    if (c.onChange) c.onChange(c);
  }

  // A value from the editor. [page message] The same value again (a host's echo, or its
  // values sent on a clock) changes nothing on the page.
  function show(c, v) {
    if (c.gesture) return;
    var value = v !== v ? NaN : c.kind === "switch" ? (v >= 0.5 ? 1 : 0) : YawpaFormat.clamp(c.param, v);
    if (Object.is(value, c.value) && c.rendered) return;
    c.value = value;
    render(c);
  }

  // --- Gestures ------------------------------------------------------------------------

  // A gesture remembers the value it started from, for Escape to return to; an unknown value
  // starts from the default, as the control's travel does. c.onGesture, when set, hears each
  // gesture begin and end (the help bubble keeps out of the way of a control in use).
  function startGesture(c, source) {
    if (c.gesture && c.gesture.source !== source) finishGesture(c);
    if (!c.gesture) {
      var start = c.value === c.value ? c.value : YawpaFormat.snap(c.param, c.param.def);
      c.gesture = {source: source, begun: false, timer: 0, start: start, fine: false};
      if (c.onGesture) c.onGesture(c, true);
    }
    return c.gesture;
  }

  // Whether the gesture is a fine move now; the readout follows at once.
  function setFine(c, fine) {
    if (c.gesture.fine === fine) return;
    c.gesture.fine = fine;
    render(c);
  }

  function moveGesture(c, v) {
    var g = c.gesture;
    if (Object.is(v, c.value)) return;
    c.value = v;
    if (g.begun) YawpaProtocol.set(c.param.index, v);
    else YawpaProtocol.begin(c.param.index, v);
    g.begun = true;
    render(c);
  }

  function finishGesture(c) {
    var g = c.gesture;
    if (!g) return;
    clearTimeout(g.timer);
    c.gesture = null;
    if (g.begun) YawpaProtocol.end(c.param.index, c.value);
    if (g.fine) render(c);  // back to the usual decimals
    if (c.onGesture) c.onGesture(c, false);
  }

  // Escape: the gesture ends at the value it began with, so that the host (and its undo)
  // sees the control returned; a gesture that sent nothing yet just stops. A drag lets the
  // pointer go, and its further moves do nothing.
  function cancelGesture(c) {
    var g = c.gesture;
    if (g.begun) c.value = g.start;
    finishGesture(c);
    if (g.pointerId !== undefined && c.input.hasPointerCapture(g.pointerId)) c.input.releasePointerCapture(g.pointerId);
    render(c);
  }

  // A complete edit of one value: a switch click, a reset.
  function edit(c, v) {
    finishGesture(c);
    startGesture(c, "edit");
    c.value = NaN;  // so that moveGesture always sends, even for the same value
    moveGesture(c, v);
    finishGesture(c);
  }

  function reset(c) { edit(c, YawpaFormat.snap(c.param, c.param.def)); }

  // Sets many values as the user would, one complete edit ("b", "e") for each control whose
  // snapped value differs, so that the host records each and can undo it; an equal value
  // sends nothing, and bypass is never a setting to change. values: plain values by
  // parameter index; an entry that is no number is left alone.
  function apply(values) {
    controls.forEach(function (c) {
      if (!c || c.param.kind === "bypass") return;
      var v = values[c.param.index];
      if (typeof v !== "number" || v !== v) return;
      var target = YawpaFormat.snap(c.param, v);
      if (c.value === c.value && YawpaFormat.snap(c.param, c.value) === target) return;
      edit(c, target);
    });
  }

  // --- Detents: the values a morph rests on (the LFO's pure shapes). A key or a wheel notch
  // that would pass one stops on it, and a drag near one rests there; fine moves (Shift) pass
  // them, so that every value between stays reachable.

  function detents(param) { return YawpaFormat.detents(param); }

  // The value a step from `from` to `to` gives: the first detent it passes on the way, if any.
  function stopAtDetent(param, from, to) {
    var ds = detents(param);
    for (var k = 0; k < ds.length; ++k) {
      var d = to > from ? ds[k] : ds[ds.length - 1 - k];
      if ((to > from && d > from && d < to) || (to < from && d < from && d > to)) return d;
    }
    return to;
  }

  // A dragged value near a detent rests on it.
  function restOnDetent(param, v) {
    var ds = detents(param), t = YawpaFormat.toTravel(param, v);
    for (var k = 0; k < ds.length; ++k) {
      if (Math.abs(YawpaFormat.toTravel(param, ds[k]) - t) < DETENT_TRAVEL) return ds[k];
    }
    return v;
  }

  // Each step starts again from the single-precision value, whose travel is a little off on
  // a log scale; the dust adds up (51 notches end to end, not 50). A travel within a hair of
  // a whole number of steps is on it; one that is off the grid (a detent's) stays off it.
  var GRID_DUST = 1e-5;

  function onGrid(t, step) {
    var k = Math.round(t / Math.abs(step));
    return Math.abs(t - k * Math.abs(step)) < GRID_DUST ? k * Math.abs(step) : t;
  }

  function stepped(c, travelStep, integerStep, fine) {
    if (c.param.kind === "integer") {
      var base = c.value === c.value ? c.value : c.param.def;
      return YawpaFormat.snap(c.param, base + integerStep);
    }
    var from = c.value === c.value ? c.value : c.param.def;
    var to = YawpaFormat.fromTravel(c.param, onGrid(travelOf(c) + travelStep, travelStep));
    return fine ? to : YawpaFormat.snap(c.param, stopAtDetent(c.param, from, to));
  }

  var keyActions = {
    ArrowUp: function (c, f) { return stepped(c, KEY_STEP * f, 1, f !== 1); },
    ArrowRight: function (c, f) { return stepped(c, KEY_STEP * f, 1, f !== 1); },
    ArrowDown: function (c, f) { return stepped(c, -KEY_STEP * f, -1, f !== 1); },
    ArrowLeft: function (c, f) { return stepped(c, -KEY_STEP * f, -1, f !== 1); },
    PageUp: function (c, f) { return stepped(c, KEY_PAGE, 3, f !== 1); },
    PageDown: function (c, f) { return stepped(c, -KEY_PAGE, -3, f !== 1); },
    Home: function (c) { return YawpaFormat.snap(c.param, c.param.min); },
    End: function (c) { return YawpaFormat.snap(c.param, c.param.max); },
  };

  function onKeyDown(c, e) {
    if (e.key === "Escape" && c.gesture) {
      e.preventDefault();
      cancelGesture(c);
      return;
    }
    if (e.key === "Shift" && c.gesture && c.gesture.source === "drag") {
      setFine(c, true);
      return;
    }
    // The other keys are the control's only when the keyboard brought the focus here; after
    // a pointer gesture they are the host's (keys.js).
    if (!YawpaKeys.fromKeyboard(c.input)) return;
    if (e.key === "Enter") {
      e.preventDefault();
      openEntry(c);
      return;
    }
    if (e.key === "Delete" || e.key === "Backspace") {
      e.preventDefault();
      reset(c);
      return;
    }
    var action = keyActions[e.key];
    if (!action) return;
    e.preventDefault();
    startGesture(c, "key");
    setFine(c, e.shiftKey);
    moveGesture(c, action(c, e.shiftKey ? FINE : 1));
  }

  function onKeyUp(c, e) {
    if (e.key === "Shift" && c.gesture && c.gesture.source === "drag") setFine(c, false);
    if (keyActions[e.key] && c.gesture && c.gesture.source === "key") finishGesture(c);
  }

  function onWheel(c, e) {
    e.preventDefault();
    var pixels = e.deltaMode === 1 ? e.deltaY * 33 : e.deltaMode === 2 ? e.deltaY * 400 : e.deltaY;
    var notches = -pixels / WHEEL_PIXELS;
    if (!notches) return;
    var g = startGesture(c, "wheel");
    setFine(c, true);
    if (c.param.kind === "integer") {
      g.notches = (g.notches || 0) + notches;
      var whole = g.notches < 0 ? Math.ceil(g.notches) : Math.floor(g.notches);
      g.notches -= whole;
      if (whole) moveGesture(c, stepped(c, 0, whole));
    } else {
      moveGesture(c, stepped(c, notches * WHEEL_STEP * (e.shiftKey ? FINE : 1), 0, e.shiftKey));
    }
    clearTimeout(g.timer);
    g.timer = setTimeout(function () { finishGesture(c); }, WHEEL_GESTURE_MS);
  }

  function onPointerDown(c, e) {
    if (e.button !== 0) return;
    e.preventDefault();
    // Ctrl- and Alt-click reset, as in many plug-in editors; a double-click does too.
    if (e.ctrlKey || e.altKey) {
      reset(c);
      return;
    }
    // The focus, for the drag only: Escape and Shift act on it while the button is held.
    c.input.focus();
    c.input.setPointerCapture(e.pointerId);
    var g = startGesture(c, "drag");
    g.pointerId = e.pointerId;
    g.y = e.clientY;
    g.travel = travelOf(c);
  }

  function onPointerMove(c, e) {
    var g = c.gesture;
    if (!g || g.source !== "drag") return;
    var dy = g.y - e.clientY;
    g.y = e.clientY;
    g.travel += dy / c.dragPixels(c) * (e.shiftKey ? FINE : 1);
    g.travel = g.travel < 0 ? 0 : g.travel > 1 ? 1 : g.travel;
    var v = YawpaFormat.fromTravel(c.param, g.travel);
    setFine(c, e.shiftKey);
    moveGesture(c, e.shiftKey ? v : YawpaFormat.snap(c.param, restOnDetent(c.param, v)));
  }

  // The drag's focus goes with it, so that the keys after it are the host's again.
  function onPointerEnd(c) {
    if (c.gesture && c.gesture.source === "drag") finishGesture(c);
    if (document.activeElement === c.input && !YawpaKeys.fromKeyboard(c.input)) c.input.blur();
  }

  function bindSlider(c) {
    var i = c.input;
    i.addEventListener("pointerdown", function (e) { onPointerDown(c, e); });
    i.addEventListener("pointermove", function (e) { onPointerMove(c, e); });
    i.addEventListener("pointerup", function () { onPointerEnd(c); });
    i.addEventListener("pointercancel", function () { onPointerEnd(c); });
    i.addEventListener("lostpointercapture", function () { onPointerEnd(c); });
    i.addEventListener("dblclick", function (e) {
      e.preventDefault();
      if (!e.ctrlKey && !e.altKey) reset(c);  // a modified click has reset it already
    });
    c.valueText.addEventListener("dblclick", function (e) { e.preventDefault(); openEntry(c); });
    i.addEventListener("keydown", function (e) { onKeyDown(c, e); });
    i.addEventListener("keyup", function (e) { onKeyUp(c, e); });
    i.addEventListener("blur", function () { finishGesture(c); });
    i.addEventListener("wheel", function (e) { onWheel(c, e); }, {passive: false});
  }

  // --- Typing a value: Enter on a focused knob or the pedal, or a double-click on its value,
  // opens a small field over the value, its text selected. Enter sends what the text reads
  // as (YawpaFormat.parse) as one edit; Escape or leaving the field sends nothing, and so
  // does Enter on the text as it was shown (it stands for the value, rounded). A text that is
  // no value keeps the field open, marked invalid, to be mended or left. Enter and Escape
  // give the focus back to the control.

  function openEntry(c) {
    if (c.entry) return;
    finishGesture(c);
    var field = element("input", "value-entry");
    field.type = "text";
    // No length limit on the field: a pasted text too long to be a value must be refused
    // whole (YawpaFormat.parse), not cut down to a number it never said.
    field.spellcheck = false;
    field.autocomplete = "off";
    field.setAttribute("aria-label", c.param.title + " value");
    field.value = c.value === c.value ? YawpaFormat.text(c.param, c.value) : "";
    c.entry = {field: field, shown: field.value};
    c.root.classList.add("typing");
    c.root.appendChild(field);
    field.style.top = c.valueText.offsetTop + "px";
    field.addEventListener("keydown", function (e) { onEntryKey(c, e); });
    field.addEventListener("input", function () { field.removeAttribute("aria-invalid"); });
    field.addEventListener("blur", function () { closeEntry(c, false); });
    field.focus();
    field.select();
  }

  function closeEntry(c, refocus) {
    var entry = c.entry;
    if (!entry) return;
    c.entry = null;  // first: removing the field may blur it
    c.root.classList.remove("typing");
    entry.field.remove();
    if (refocus) c.input.focus();
  }

  function onEntryKey(c, e) {
    e.stopPropagation();  // the keys are the field's, not the page's
    if (e.key === "Escape") {
      e.preventDefault();
      closeEntry(c, true);
      return;
    }
    if (e.key !== "Enter") return;
    e.preventDefault();
    var field = c.entry.field;
    if (field.value === c.entry.shown) {
      closeEntry(c, true);
      return;
    }
    var v = YawpaFormat.parse(c.param, field.value);
    if (v !== v) {
      field.setAttribute("aria-invalid", "true");
      field.select();
      return;
    }
    closeEntry(c, true);
    edit(c, v);
  }

  // --- The three kinds ---------------------------------------------------------------

  function make(param, kind, parent) {
    var root = element("div", "control " + kind, parent);
    root.dataset.key = param.key;
    var c = {param: param, kind: kind, root: root, value: YawpaFormat.snap(param, param.def), gesture: null,
             entry: null};
    controls[param.index] = c;
    return c;
  }

  function sliderInput(c) {
    var i = c.input;
    i.tabIndex = 0;
    i.setAttribute("role", "slider");
    i.setAttribute("aria-label", c.param.title);
    i.setAttribute("aria-valuemin", String(c.param.min));
    i.setAttribute("aria-valuemax", String(c.param.max));
    bindSlider(c);
  }

  // Arc of a knob from angle a0 to a1 (degrees, 0 up, clockwise) on radius r around 50,50.
  function arc(a0, a1, r) {
    function point(a) {
      var rad = (a - 90) * Math.PI / 180;
      return (50 + r * Math.cos(rad)).toFixed(2) + " " + (50 + r * Math.sin(rad)).toFixed(2);
    }
    var large = Math.abs(a1 - a0) > 180 ? 1 : 0;
    var sweep = a1 > a0 ? 1 : 0;
    return "M " + point(a0) + " A " + r + " " + r + " 0 " + large + " " + sweep + " " + point(a1);
  }

  var KNOB_SWEEP = 135;

  function drawKnob(c, t) {
    var a = -KNOB_SWEEP + 2 * KNOB_SWEEP * t;
    var origin = c.param.min < 0 ? 0 : -KNOB_SWEEP;  // bipolar knobs fill from the centre
    c.fill.setAttribute("d", Math.abs(a - origin) < 0.5 ? "M 50 50" : arc(Math.min(origin, a), Math.max(origin, a), 40));
    c.pointer.setAttribute("transform", "rotate(" + a.toFixed(2) + " 50 50)");
  }

  function knob(param, parent, label) {
    var c = make(param, "knob", parent);
    element("div", "label", c.root).textContent = label;
    c.input = element("div", "knob-face", c.root);
    var svg = svgElement("svg", {viewBox: "0 0 100 100", "aria-hidden": "true", focusable: "false"}, c.input);
    svgElement("path", {"class": "track", d: arc(-KNOB_SWEEP, KNOB_SWEEP, 40)}, svg);
    c.fill = svgElement("path", {"class": "fill", d: "M 50 50"}, svg);
    svgElement("circle", {"class": "cap", cx: 50, cy: 50, r: 28}, svg);
    c.pointer = svgElement("line", {"class": "pointer", x1: 50, y1: 30, x2: 50, y2: 14}, svg);
    c.valueText = element("div", "value", c.root);
    c.draw = drawKnob;
    c.dragPixels = function () { return KNOB_DRAG_PIXELS; };
    sliderInput(c);
    render(c);
    return c;
  }

  function drawPedal(c, t) {
    c.root.style.setProperty("--travel", t.toFixed(4));
  }

  // The pedal: a tall fader from heel (bottom) to toe (top); dragging it the height of its
  // track moves it from end to end. Output 32, the modulated position, rides on it. Its value
  // stands under its own name above the track, apart from the ends' names: under "Heel" it
  // read as "Heel 50 %".
  function pedal(param, parent) {
    var c = make(param, "pedal", parent);
    // The slider itself says its name and value: shown twice, the accessibility tree would
    // read "Position 50 % Toe" before it.
    var name = element("div", "label", c.root);
    name.textContent = "Position";
    name.setAttribute("aria-hidden", "true");
    c.valueText = element("div", "value", c.root);
    c.valueText.setAttribute("aria-hidden", "true");
    element("div", "label end toe", c.root).textContent = "Toe";
    c.input = element("div", "pedal-track", c.root);
    element("div", "pedal-fill", c.input);
    element("div", "pedal-mod", c.input);
    element("div", "pedal-handle", c.input);
    element("div", "label end heel", c.root).textContent = "Heel";
    c.input.setAttribute("aria-orientation", "vertical");
    c.draw = drawPedal;
    c.dragPixels = function (self) { return Math.max(40, self.input.clientHeight); };
    sliderInput(c);
    render(c);
    return c;
  }

  // Shows the modulated position (percent) on the pedal; written only when it moved.
  function pedalShowModulation(c, percent) {
    var t = percent === percent ? Math.min(1, Math.max(0, percent / 100)) : 0;
    YawpaFrame.property(c.root, "--mod", t.toFixed(4));
  }

  function toggleSwitch(param, parent, label) {
    var c = make(param, "switch", parent);
    c.input = element("button", "switch-face", c.root);
    c.input.type = "button";
    c.input.setAttribute("role", "switch");
    c.input.setAttribute("aria-label", param.title);
    element("span", "switch-led", c.input).setAttribute("aria-hidden", "true");
    element("span", "switch-label", c.input).textContent = label;
    c.valueText = element("span", "value", c.root);
    c.valueText.setAttribute("aria-hidden", "true");
    // A press does not focus the switch (Space would toggle it again); its click still does.
    c.input.addEventListener("pointerdown", function (e) { if (e.button === 0) e.preventDefault(); });
    c.input.addEventListener("click", function () {
      edit(c, c.value === c.value && c.value >= 0.5 ? 0 : 1);
    });
    render(c);
    return c;
  }

  return {
    knob: knob,
    pedal: pedal,
    toggle: toggleSwitch,
    show: show,
    apply: apply,
    pedalShowModulation: pedalShowModulation,
    byIndex: function (i) { return controls[i]; },
    all: function () { return controls.filter(Boolean); },
  };
})();

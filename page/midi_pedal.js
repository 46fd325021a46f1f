// The MIDI pedal's light on the pedal: lit while the position the engine uses came from a MIDI
// expression pedal (it moved the position last), out once the host, the editor or a restored
// state sets the position again. The editor sends it as a state after the parameters
// (YAWPA_STATUS "midi_pedal"); a format that cannot tell a pedal from the host's automation
// never sends it, and the light stays out there.
//
// It keeps its place while out, so that the pedal's track does not jump each time it lights,
// and it stays in the accessibility tree as a meter saying "off": a value to read, never an
// announcement (a pedal moved with the foot would otherwise interrupt a screen reader). It is
// drawn in the next animation frame, as the outputs are (frame.js).
"use strict";

var YawpaMidiPedal = (function () {
  var view = null;
  var on = false;
  var part = null;

  function draw() {
    YawpaFrame.attribute(view.root, "data-on", on ? "true" : "false");
    YawpaFrame.attribute(view.root, "aria-valuenow", on ? "1" : "0");
    YawpaFrame.attribute(view.root, "aria-valuetext", on ? "moves the pedal" : "off");
  }

  // Builds the light into the pedal control c, under the modulated position's readout, and
  // returns the record the help attaches its text to. [page start]
  function start(c) {
    var root = document.createElement("div");
    root.className = "pedal-midi";
    root.dataset.key = "midi_pedal";
    root.setAttribute("role", "meter");
    root.setAttribute("aria-label", YAWPA_STATUS.filter(function (s) { return s.key === "midi_pedal"; })[0].title);
    root.setAttribute("aria-valuemin", "0");
    root.setAttribute("aria-valuemax", "1");
    var led = document.createElement("span");
    led.className = "pedal-midi-led";
    led.setAttribute("aria-hidden", "true");
    var label = document.createElement("span");
    label.className = "pedal-midi-label";
    label.setAttribute("aria-hidden", "true");
    label.textContent = "MIDI";
    root.appendChild(led);
    root.appendChild(label);
    var readout = c.root.querySelector(".pedal-modulated");
    c.root.insertBefore(root, readout ? readout.nextSibling : c.valueText.nextSibling);
    view = {root: root};
    part = YawpaFrame.part(draw);
    draw();
    return {param: {key: "midi_pedal"}, root: root, input: root};
  }

  // A state from the editor: anything but a number at 0.5 or more is off (a NaN says nothing
  // true about the pedal). [page message]
  function status(key, v) {
    if (key !== "midi_pedal" || !view) return;
    var now = v >= 0.5;
    if (now === on) return;
    on = now;
    part.mark();
  }

  return {start: start, status: status};
})();

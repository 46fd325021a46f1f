// Help where it is needed: a short text for every control, telling what it does to the sound,
// shown in a bubble of the page's own while the pointer rests on the control or the keyboard
// focus is on it; and one line of usage tips behind a button in the header. Screen readers
// hear the same text once, as the control's description (a hidden copy the control points
// at), never the control's name and the mouse tips again, as a title made them.
"use strict";

var YawpaHelp = (function () {
  var HOVER_MS = 450;  // the pointer rests this long before the bubble appears
  var GAP_REM = 0.35;  // between the bubble and its control
  var MARGIN_PX = 4;   // the bubble keeps this far from the window's edges
  var MOVE_ON_MS = 300;  // a bubble left for another control this recently follows at once

  // The five controls of a vocal setting, the same at the toe, the heel and the mid; the
  // numbers are the engine's ranges (dsp/formant.h).
  var VOCAL = {
    jaw: "Opens the jaw: raises the first formant from about 220 Hz (closed, as in \u201coo\u201d) to 900 Hz (wide open, as in \u201cah\u201d).",
    tongue: "Brings the tongue forward: raises the second formant from about 650 to 2400 Hz, from a dark \u201coo\u201d to a bright \u201cee\u201d.",
    color: "Tunes the third formant from about 2000 to 3100 Hz: the edge and brightness of the voice more than its vowel.",
    sex: "Scales all three formants together: 0 % sounds female, with formants up to 18 % higher, 100 % male.",
    age: "The length of the vocal tract: 100 % is an adult, and toward 0 % a child, all three formants rising by up to 45 %.",
  };

  // Which pedal position a vocal setting sounds at.
  var PART = {
    toe: "This setting sounds with the pedal at the toe.",
    heel: "This setting sounds with the pedal at the heel.",
    mid: "This setting sounds with the pedal in the middle, while the mid setting is on.",
  };

  var TEXTS = {
    position: "The pedal, heel at the bottom and toe at the top: it blends the heel\u2019s vocal setting into the toe\u2019s " +
              "(through the mid setting when it is on). The LFO and the envelope push it from here.",
    mix: "How much of the voice you hear against your dry signal: 100 % is the effect alone, 0 % the dry signal alone.",
    bypass: "Lets your dry signal through untouched; the switch glides over 50 ms, so it does not click.",
    mid_on: "Adds a third vocal setting in the middle of the pedal: the heel blends into it over the lower half " +
            "of the travel, and it into the toe over the upper half.",
    lfo_on: "Lets the LFO rock the pedal to and fro on its own, around the position you set.",
    lfo_sync: "Locks the LFO to the host\u2019s tempo and song position, its rate counted in note values; " +
              "off, it runs at its own rate in Hz.",
    lfo_waveform: "Morphs the LFO\u2019s shape: sine, triangle, square, then random steps that hold a new value for each cycle.",
    lfo_amount: "How far the LFO swings the pedal: at 100 % half the pedal\u2019s travel either way.",
    lfo_bias: "Shifts the swing toward the toe (positive) or the heel (negative): at \u00b1100 % the LFO pushes " +
              "the pedal to one side only.",
    lfo_skew: "Moves time between rise and fall: positive rises slowly and drops fast, negative the other way " +
              "round, 0 is even. On the square it sets how long each cycle stays up.",
    lfo_free_rate: "The LFO\u2019s speed in cycles per second, while it does not follow the host\u2019s tempo.",
    lfo_sync_rate: "The length of one LFO cycle as a note value (dotted, straight or triplet), at the host\u2019s tempo.",
    lfo_sync_phase: "Shifts the synced LFO\u2019s cycle against the beat, by 0 to 360 degrees.",
    env_on: "Lets the loudness of your playing push the pedal, as an auto-wah.",
    midi_pedal: "Lit while a MIDI expression pedal (controller 11 or 4) has the position: it moved it last. " +
                "It goes out when the host or you set the position again.",
    env_amount: "How far and which way your loudness pushes the pedal: positive toward the toe, negative toward the heel.",
    env_attack: "How fast the follower rises as you play louder: short for a snappy quack, long for a slow swell.",
    env_release: "How fast the pedal falls back as a note fades.",
  };

  // The line behind the header's "?" button (at the panel's width it wraps once).
  var TIPS = "Drag up or down, Shift for fine \u00b7 wheel or arrow keys \u00b7 " +
             "double-click, Delete, Ctrl- or Alt-click to reset \u00b7 Enter to type a value \u00b7 " +
             "rest the pointer on a control to read what it does";

  // The help of a state key; "" for one without.
  function text(key) {
    if (Object.prototype.hasOwnProperty.call(TEXTS, key)) return TEXTS[key];
    var m = /^(toe|mid|heel)_(jaw|tongue|color|sex|age)$/.exec(key);
    return m ? VOCAL[m[2]] + " " + PART[m[1]] : "";
  }

  // Adds or removes one id in an element's aria-describedby, keeping the others: a control
  // is described by its help and, while its part is off, by the part's note.
  function describe(el, id, on) {
    var ids = (el.getAttribute("aria-describedby") || "").split(/\s+/).filter(function (t) {
      return t && t !== id;
    });
    if (on) ids.push(id);
    if (ids.length) el.setAttribute("aria-describedby", ids.join(" "));
    else el.removeAttribute("aria-describedby");
  }

  // --- Placing the bubble: above its control, else below, right or left, whichever fits
  // first inside the window; along the other axis it is centred on the control and kept
  // inside. Only a window too small for any side makes it cover the control.

  function clamp(v, lo, hi) { return Math.max(lo, Math.min(v, hi)); }

  var SIDES = [
    function above(r, w, h, g) { return {left: r.left + (r.width - w) / 2, top: r.top - g - h, vertical: true}; },
    function below(r, w, h, g) { return {left: r.left + (r.width - w) / 2, top: r.bottom + g, vertical: true}; },
    function right(r, w, h, g) { return {left: r.right + g, top: r.top + (r.height - h) / 2, vertical: false}; },
    function left(r, w, h, g) { return {left: r.left - g - w, top: r.top + (r.height - h) / 2, vertical: false}; },
  ];

  function place(r, w, h, g, vw, vh) {
    var m = MARGIN_PX;
    var fitted = SIDES.map(function (side) {
      var p = side(r, w, h, g);
      if (p.vertical) p.left = clamp(p.left, m, vw - m - w);
      else p.top = clamp(p.top, m, vh - m - h);
      p.fits = p.left >= m && p.top >= m && p.left + w <= vw - m && p.top + h <= vh - m;
      return p;
    });
    var best = fitted.filter(function (p) { return p.fits; })[0];
    if (best) return best;
    var below = fitted[1];
    return {left: clamp(below.left, m, Math.max(m, vw - m - w)), top: clamp(below.top, m, Math.max(m, vh - m - h))};
  }

  // --- The bubble ----------------------------------------------------------------------

  var bubble = null;
  var shownFor = null;  // the control the bubble tells of
  var timer = 0;
  var busy = null;      // the control a gesture is in progress on
  var leftAt = -1e9;    // when the pointer last left a control whose bubble was shown

  function hide() {
    clearTimeout(timer);
    timer = 0;
    shownFor = null;
    if (bubble) bubble.hidden = true;
  }

  function show(c) {
    clearTimeout(timer);
    timer = 0;
    if (busy) return;
    bubble.textContent = text(c.param.key);
    // Measured at the window's corner, where its width is not squeezed by the last place.
    bubble.style.left = "0px";
    bubble.style.top = "0px";
    bubble.hidden = false;
    shownFor = c;
    var rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 15;
    var p = place(c.root.getBoundingClientRect(), bubble.offsetWidth, bubble.offsetHeight, GAP_REM * rem,
                  document.documentElement.clientWidth, document.documentElement.clientHeight);
    bubble.style.left = p.left.toFixed(1) + "px";
    bubble.style.top = p.top.toFixed(1) + "px";
  }

  function keyboardFocused(c) { return document.activeElement === c.input && c.input.matches(":focus-visible"); }

  // The pointer came to rest on a control: after a moment its bubble appears, at once when
  // the pointer comes from another control's bubble (reading along a row).
  function enter(c, e) {
    if (e.pointerType === "touch" || busy) return;
    clearTimeout(timer);
    if (shownFor || performance.now() - leftAt < MOVE_ON_MS) show(c);
    else timer = setTimeout(function () { show(c); }, HOVER_MS);
  }

  function leave(c) {
    clearTimeout(timer);
    timer = 0;
    if (shownFor === c && !keyboardFocused(c)) {
      hide();
      leftAt = performance.now();
    }
  }

  // A gesture hides the bubble (a dragged knob must stay in sight); it comes back only with
  // the next hover or focus, not in the middle of the user's work.
  function gesture(c, active) {
    if (active) {
      busy = c;
      hide();
    } else if (busy === c) {
      busy = null;
    }
  }

  function attach(c) {
    var key = c.param.key;
    if (!text(key)) return;
    var note = document.createElement("span");
    note.id = "help-" + key;
    note.hidden = true;
    note.textContent = text(key);
    c.root.appendChild(note);
    describe(c.input, note.id, true);
    c.onGesture = gesture;
    c.root.addEventListener("pointerenter", function (e) { enter(c, e); });
    c.root.addEventListener("pointerleave", function () { leave(c); });
    c.input.addEventListener("focus", function () { if (keyboardFocused(c)) show(c); });
    c.input.addEventListener("blur", function () { if (shownFor === c) hide(); });
  }

  // --- The usage tips: a "?" button that shows and hides one line under the header -------

  var tips = null;

  function showTips(open) {
    tips.line.hidden = !open;
    tips.button.setAttribute("aria-expanded", open ? "true" : "false");
  }

  function tipsItem(parent) {
    var wrap = document.createElement("div");
    wrap.className = "usage";
    var button = document.createElement("button");
    button.type = "button";
    button.className = "tips-button";
    button.textContent = "?";
    button.setAttribute("aria-label", "Usage tips");
    button.setAttribute("aria-controls", "usage-tips");
    var line = document.createElement("p");
    line.id = "usage-tips";
    line.className = "usage-tips";
    line.textContent = TIPS;
    wrap.appendChild(button);
    wrap.appendChild(line);
    parent.appendChild(wrap);
    tips = {wrap: wrap, button: button, line: line};
    showTips(false);
    button.addEventListener("click", function () { showTips(line.hidden); });
    // A press anywhere else puts the line away.
    document.addEventListener("pointerdown", function (e) {
      if (!line.hidden && !wrap.contains(e.target)) showTips(false);
    });
  }

  function onKeyDown(e) {
    if (e.key !== "Escape") return;
    hide();
    if (tips && !tips.line.hidden) showTips(false);
  }

  // Gives every control its help and puts the tips button in the header. [page start]
  function start(controls, header) {
    bubble = document.createElement("div");
    bubble.className = "tooltip";
    bubble.id = "tooltip";
    bubble.setAttribute("role", "tooltip");
    bubble.hidden = true;
    document.body.appendChild(bubble);
    controls.forEach(attach);
    tipsItem(header);
    document.addEventListener("keydown", onKeyDown);
    // The layout moved under the bubble: it would point at nothing.
    window.addEventListener("resize", hide);
  }

  return {start: start, text: text, describe: describe, place: place};
})();

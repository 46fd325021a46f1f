// The keyboard belongs to the host. A plug-in window that keeps the keys would take the space
// bar from the host's transport and every shortcut from its menus, so the page keeps only the
// keys its controls use while the user reached one with the keyboard (Tab): arrows, Page Up
// and Down, Home, End, Delete and Enter on a knob or the pedal, Space and Enter on a switch or
// a button, Escape in the news panel, everything typed in a value field, and Tab itself, which
// is how the keyboard comes in. Every other key goes to the editor as a "k" message
// (protocol.js), which hands it to the host's window as the key the host would have got.
//
// A pointer gesture leaves no keyboard focus behind: a press blurs whatever had the focus (a
// knob dragged holds it only for the drag, for Escape and Shift), so keys after a click are the
// host's. Which focus came from the keyboard is tracked here and not read from :focus-visible,
// whose rules differ between the two web engines; the ring (page.css) shows the same thing.
"use strict";

var YawpaKeys = (function () {
  var pressing = false;      // from a press until its click has been handled everywhere
  var keyboardFocus = null;  // the element that took the focus other than by a press, while it holds it
  var forwarded = {};        // codes whose key down went to the editor, so their key up goes too

  // The modifier bits of the "k" message.
  var MODIFIERS = [["shiftKey", 1], ["ctrlKey", 2], ["altKey", 4], ["metaKey", 8]];

  function isTextField(el) {
    if (!el || el.nodeType !== 1) return false;
    if (el.isContentEditable) return true;
    var tag = el.tagName;
    return tag === "TEXTAREA" || (tag === "INPUT" && el.type !== "button" && el.type !== "checkbox");
  }

  // Elements whose activation is Space or Enter: switches, buttons and links.
  function activates(el) {
    return Boolean(el && el.nodeType === 1 && (el.tagName === "BUTTON" || el.tagName === "A" ||
                                              el.getAttribute("role") === "switch"));
  }

  // Whether el holds the focus and got it from the keyboard. [page event]
  function fromKeyboard(el) {
    return Boolean(el) && el === keyboardFocus && document.activeElement === el;
  }

  // The keys the page keeps, asked after the page's own handlers ran: what a handler used
  // (it prevented the default), what is typed into a field, Tab, and the activation of a
  // switch or button that the keyboard focused.
  function taken(e) {
    if (e.defaultPrevented || e.isComposing) return true;
    if (isTextField(e.target)) return true;
    if (e.key === "Tab") return true;
    var focused = document.activeElement;
    return (e.key === " " || e.key === "Enter") && fromKeyboard(focused) && activates(focused);
  }

  function modifiers(e) {
    var bits = 0;
    MODIFIERS.forEach(function (m) { if (e[m[0]]) bits |= m[1]; });
    return bits;
  }

  // A key the page does not keep: to the editor, and nothing here acts on it (no scrolling
  // by Space or the arrows, no click of a switch that a pointer focused).
  function onKeyDown(e) {
    if (taken(e)) return;
    e.preventDefault();
    if (YawpaProtocol.sendKey(e.repeat ? "r" : "d", e.keyCode, modifiers(e), e.code)) forwarded[e.code] = true;
  }

  // A key up goes where its key down went, so that the host never sees one without the other.
  function onKeyUp(e) {
    if (!forwarded[e.code]) return;
    delete forwarded[e.code];
    e.preventDefault();
    YawpaProtocol.sendKey("u", e.keyCode, modifiers(e), e.code);
  }

  // A press anywhere ends keyboard focus: a text field pressed inside keeps it (the caret
  // moves), everything else is blurred before the press's own handlers run.
  function onPointerDown(e) {
    pressing = true;
    var focused = document.activeElement;
    if (!focused || focused === document.body) return;
    if (isTextField(focused) && focused.contains(e.target)) return;
    focused.blur();
  }

  // Focus that no press brought, neither its default nor a handler of its click (the news
  // item takes the focus back when its panel closes), is the keyboard's: Tab, a key's
  // handler, or assistive technology moving it.
  function onFocusIn(e) { keyboardFocus = pressing ? null : e.target; }

  function pressEnded() { pressing = false; }

  // Binds the page's keyboard rules; the page's own key handlers are bound on elements and on
  // the document, so these window listeners see every key after them. [page load]
  function start() {
    window.addEventListener("pointerdown", onPointerDown, true);
    // The window's own listeners of the click run after every element's.
    ["click", "auxclick", "contextmenu", "pointercancel", "keydown"].forEach(function (type) {
      window.addEventListener(type, pressEnded, type === "keydown");
    });
    window.addEventListener("focusin", onFocusIn, true);
    window.addEventListener("keydown", onKeyDown);
    window.addEventListener("keyup", onKeyUp);
    // The page lost the keyboard: no key up would follow what went to the editor.
    window.addEventListener("blur", function () { forwarded = {}; });
  }

  return {start: start, fromKeyboard: fromKeyboard};
})();

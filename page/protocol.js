// The page's side of the editor's message protocol, carried by WebView2 string messages
// (window.chrome.webview):
//   page to editor   "b IIIIIIII VVVVVVVV"  a gesture begins, with its first value
//                    "s IIIIIIII VVVVVVVV"  a value within the gesture
//                    "e IIIIIIII VVVVVVVV"  the gesture ends, with its final value
//                    "g"                    send every value
//                    "m TEXT"               a request for the news store
//                    "p TEXT"               a request for the preset store
//                    "k P VV M CODE"        a key the page did not keep, for the host
//   editor to page   "s IIIIIIII VVVVVVVV"  a parameter value (inputs and outputs), or past
//                                          the parameters a state (YAWPA_STATUS), read only
//                    "m TEXT"               a news store reply
//                    "p TEXT"               a preset store reply
// I is the parameter index and V the 32 bits of the single-precision plain value, both in
// hexadecimal. Values are never written in decimal, so -0, infinities and NaN cross intact.
//
// The preset store keeps the user's presets, one .vstpreset file each in the user's preset
// folder, shared by every format and every host. A TEXT is a word, then one space and a JSON
// object where the word takes one (JSON never holds a raw line feed: one message, one line):
//   request                                    reply
//   "list"                                     "list {"presets": [ENTRY, ...]}"
//   "save {"name", "values", "overwrite"}"     "saved {"id", "name"}" or ERROR
//   "rename {"id", "name"}"                    "renamed {"id", "name"}" or ERROR
//   "delete {"id"}"                            "deleted {"id"}" or ERROR
//   ENTRY  {"id": file name, "name": text, "values": {state key: plain value, ...}}
//          or {"id": file name, "name": text, "unusable": reason}, for a file the store cannot
//          read as this plug-in's (malformed, too large, another class id, a newer format)
//   ERROR  "error {"request": "save"|"rename"|"delete", "reason": "exists"|"invalid name"|"io"|...}"
// values hold every input but bypass, which a preset never changes. "overwrite": false asks
// the store to refuse a name that is taken ("exists"); true replaces that preset. The page
// asks for the list again after each change. An editor without a store never answers, and
// the page then offers the factory bank only. Every reply is checked before it is used.
//
// In "k", P is "d" for a key pressed, "r" for a press repeated while the key is held and "u"
// for its release; VV the key's Windows virtual-key code (KeyboardEvent.keyCode), 01 to fe,
// in two hexadecimal digits; M the modifiers held, one hexadecimal digit of the bits 1 Shift,
// 2 Control, 4 Alt, 8 Meta; CODE the physical key (KeyboardEvent.code), 1 to 32 letters and
// digits, which tells the keypad from the arrows. A key that fits none of that is not sent.
"use strict";

var YawpaProtocol = (function () {
  var floats = new Float32Array(1);
  var words = new Uint32Array(floats.buffer);

  function hex8(n) { return ("0000000" + (n >>> 0).toString(16)).slice(-8); }
  function bitsOf(v) { floats[0] = v; return words[0]; }
  function fromBits(b) { words[0] = b; return floats[0]; }

  var webview = null;
  var onValue = function () {};
  var onText = function () {};
  var onPreset = function () {};
  var onStatus = function () {};
  var statusAt = {};  // the states by index
  YAWPA_STATUS.forEach(function (st) { statusAt[st.index] = st; });

  function post(text) {
    if (webview) webview.postMessage(text);
  }

  // A gesture message for input parameter index and plain value v.
  function gesture(letter, index, v) {
    var p = YAWPA_PARAMS[index];
    if (!p || p.output) return;  // outputs and states only ever arrive
    post(letter + " " + hex8(index) + " " + hex8(bitsOf(v)));
  }

  var keyCode = /^[A-Za-z0-9]{1,32}$/;
  var KEY_PHASES = {d: true, r: true, u: true};

  // A "k" message; false (nothing sent) for a key that the message cannot carry.
  function sendKey(phase, vk, modifiers, code) {
    if (KEY_PHASES[phase] !== true || typeof code !== "string" || !keyCode.test(code)) return false;
    if (!(vk >= 1 && vk <= 254 && vk % 1 === 0) || !(modifiers >= 0 && modifiers <= 15 && modifiers % 1 === 0)) return false;
    post("k " + phase + " " + hex8(vk).slice(-2) + " " + modifiers.toString(16) + " " + code);
    return true;
  }

  var valueMessage = /^s ([0-9a-fA-F]{1,8}) ([0-9a-fA-F]{1,8})$/;

  function receive(event) {
    var text = event && event.data;
    if (typeof text !== "string") return;
    if (text.charAt(0) === "m" && text.charAt(1) === " ") {
      onText(text.slice(2));
      return;
    }
    if (text.charAt(0) === "p" && text.charAt(1) === " ") {
      onPreset(text.slice(2));
      return;
    }
    var m = valueMessage.exec(text);
    if (!m) return;
    var index = parseInt(m[1], 16), v = fromBits(parseInt(m[2], 16));
    if (index < YAWPA_PARAMS.length) onValue(index, v);
    else if (Object.prototype.hasOwnProperty.call(statusAt, index)) onStatus(statusAt[index].key, v);
  }

  // Binds the page to the editor and asks for every value. [page load]
  function start(handlers) {
    onValue = handlers.value;
    onText = handlers.text;
    if (handlers.preset) onPreset = handlers.preset;
    if (handlers.status) onStatus = handlers.status;
    webview = window.chrome && window.chrome.webview ? window.chrome.webview : null;
    if (!webview) return false;
    webview.addEventListener("message", receive);
    post("g");
    return true;
  }

  return {
    start: start,
    begin: function (i, v) { gesture("b", i, v); },
    set: function (i, v) { gesture("s", i, v); },
    end: function (i, v) { gesture("e", i, v); },
    sendText: function (text) { post("m " + text); },
    sendPreset: function (text) { post("p " + text); },
    sendKey: sendKey,
    bitsOf: bitsOf,
    hex8: hex8,
  };
})();

// The script side of the page's messages (see page_shim.h).
#include "editor_process/page_shim.h"

const char PAGE_SHIM_HANDLER[] = "yawpa";

// The handler and the event target are captured in a closure, so that the page can neither
// replace them nor reach them except through chrome.webview. A string with a lone surrogate
// has no UTF-8 form and is dropped here, as WebView2's hosts drop texts that do not convert.
const char PAGE_SHIM_SCRIPT[] = R"JS((function () {
  "use strict";
  var handler = window.webkit.messageHandlers.yawpa;
  var target = new EventTarget();
  var webview = Object.freeze({
    postMessage: function (message) {
      if (typeof message !== "string" || !message.isWellFormed()) return;
      handler.postMessage(message);
    },
    addEventListener: function (type, listener, options) {
      target.addEventListener(type, listener, options);
    },
    removeEventListener: function (type, listener, options) {
      target.removeEventListener(type, listener, options);
    },
  });
  if (typeof window.chrome !== "object" || window.chrome === null) window.chrome = {};
  Object.defineProperty(window.chrome, "webview", { value: webview, enumerable: true });
  Object.defineProperty(window, "__yawpaDeliver", {
    value: function (text) {
      target.dispatchEvent(new MessageEvent("message", { data: String(text) }));
    },
  });
})();
)JS";

const char PAGE_SHIM_DELIVER[] = R"JS(if (typeof window.__yawpaDeliver === "function")
  for (var i = 0; i < count; ++i) window.__yawpaDeliver(texts[String(i)]);)JS";

// The page's view of its host: the page was written for WebView2's window.chrome.webview, so
// the process gives it one made of WebKit's script message handler and an event target.
#pragma once

// The name of the script message handler that carries the page's messages.
extern const char PAGE_SHIM_HANDLER[];

// The user script, injected into the page's top frame at document start: defines
// window.chrome.webview (postMessage of strings, addEventListener/removeEventListener for
// "message" events whose data is the text) and the delivery function below.
extern const char PAGE_SHIM_SCRIPT[];

// The body of the function that delivers texts to the page, run with the arguments "count"
// and "texts" (an object from "0", "1", ... to the texts), each dispatched in order as a
// "message" event. Documents without the shim (before the page's document exists) drop them.
extern const char PAGE_SHIM_DELIVER[];

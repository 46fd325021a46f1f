// The web view that shows the page: WebKitGTK with the chrome.webview shim (page_shim.h), the
// navigation policy (navigation_policy.h) and the page's messages carried to and from the
// plug-in's stream.
//
// Texts for the page are handed to WebKit as the argument of a call, never as script source,
// so no text needs escaping. At most PAGE_CALLS_IN_FLIGHT calls wait in WebKit at a time;
// texts that come while they do wait here, in order, up to PAGE_WAITING_LIMIT bytes, and go
// as calls end. Texts that reach the view before the page's document exists are dropped
// there: the page asks for every value ("g") once it listens.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "editor_process/host_keys.h"
#include "editor_process/line_stream.h"

constexpr unsigned PAGE_CALLS_IN_FLIGHT = 8;
constexpr size_t PAGE_WAITING_LIMIT = size_t(64) << 20;

// The web content process ended unexpectedly. [main thread]
typedef void (*PageViewFailedFn)(void* user_data);

struct PageView {
  WebKitWebView* view;       // owned by its window once added to one
  WebKitWebContext* context; // owned
  char* page_uri;            // the page's "file:" address
  char* folder;              // the page's folder, the only one the view may show
  LineStream* stream;        // where the page's messages go, as "p TEXT" lines
  HostKeys* keys;            // where the page's keys ("k") go instead; null: to the stream
  unsigned calls_in_flight;
  GQueue* waiting;           // texts (UTF-8, no NUL, g_malloc'd) not yet handed to WebKit
  size_t waiting_bytes;
  PageViewFailedFn on_failed;
  void* user_data;
};

// Creates the view for the page at page_path (absolute); loads nothing yet. Null when the
// path has no "file:" address. [main thread]
GtkWidget* page_view_create(PageView* page, const char* page_path, LineStream* stream, PageViewFailedFn on_failed,
                            void* user_data);

// Starts loading the page. [main thread]
void page_view_load(PageView* page);

// Delivers text[0..length) to the page as a "message" event; a text is cut at its first NUL,
// and dropped if it is not UTF-8 or does not fit the waiting room. [main thread]
void page_view_post(PageView* page, const char* text, size_t length);

// Frees what the view's record owns besides the widget (destroyed with its window). [main thread]
void page_view_free(PageView* page);

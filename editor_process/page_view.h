// The web view that shows the page: WebKitGTK with the chrome.webview shim (page_shim.h), the
// navigation policy (navigation_policy.h) and the page's messages carried to and from the
// plug-in's stream.
//
// Texts for the page are handed to WebKit as the arguments of a call, never as script source,
// so no text needs escaping. Texts wait here, in order, up to PAGE_WAITING_LIMIT bytes, until
// the main loop is idle; then those that waited go in as few calls as PAGE_CALL_TEXTS and
// PAGE_CALL_BYTES allow. At most PAGE_CALLS_IN_FLIGHT calls wait in WebKit at a time; the
// rest go as calls end. Texts that reach the view before the page's document exists are dropped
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
constexpr unsigned PAGE_CALL_TEXTS = 256;
constexpr size_t PAGE_CALL_BYTES = size_t(1) << 20;  // a longer text goes alone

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
  guint flush_source;        // the idle source that hands the waiting texts over, 0 when none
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

// Shows the page at the screen's scale (0.5..4): the window keeps its size in device pixels
// and the page lays out in CSS pixels of scale device pixels each. [main thread]
void page_view_set_scale(PageView* page, double scale);

// Frees what the view's record owns besides the widget (destroyed with its window). [main thread]
void page_view_free(PageView* page);

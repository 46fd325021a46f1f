// The page's web view (see page_view.h).
#include "editor_process/page_view.h"

#include <cstdio>
#include <cstring>

#include "editor_process/navigation_policy.h"
#include "editor_process/page_shim.h"
#include "editor_process/web_sandbox.h"

namespace {

void on_delivered(GObject* source, GAsyncResult* result, gpointer user_data);

// The web address goes to the user's browser; a failure to start it changes nothing here.
void open_externally(const char* uri) {
  GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(gdk_display_get_default());
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, G_APP_LAUNCH_CONTEXT(launch), &error)) {
    fprintf(stderr, "yawpa-editor: could not open %s: %s\n", uri, error ? error->message : "?");
    g_clear_error(&error);
  }
  g_object_unref(launch);
}

// Links and scripts alike: the view loads only the page's folder, web addresses the user
// opened go out, and no new window is ever made.
bool decide_navigation(PageView* page, WebKitPolicyDecision* decision, bool new_window) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool user_opened = webkit_navigation_action_is_user_gesture(action);
  switch (navigation_verdict(uri, page->folder, user_opened)) {
    case NAVIGATION_LOAD:
      if (new_window) webkit_policy_decision_ignore(decision);
      else webkit_policy_decision_use(decision);
      return true;
    case NAVIGATION_OPEN_EXTERNALLY:
      webkit_policy_decision_ignore(decision);
      open_externally(uri);
      return true;
    case NAVIGATION_REFUSE:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return true;
}

// Responses that the view cannot show would become downloads: refused.
bool decide_response(WebKitPolicyDecision* decision) {
  if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return true;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  PageView* page = static_cast<PageView*>(user_data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: return decide_navigation(page, decision, false);
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: return decide_navigation(page, decision, true);
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: return decide_response(decision);
  }
  webkit_policy_decision_ignore(decision);
  return true;
}

// A key the page left to the host goes to the host's window from here: the plug-in's side
// has no X connection of its own to send it on. A "k" text that is no key goes nowhere.
void hand_key_to_host(PageView* page, const char* data, size_t length) {
  char text[64];
  if (length >= sizeof text) return;
  memcpy(text, data, length);
  text[length] = '\0';
  const PageMessage key = page_message_parse(text, 0);
  if (key.kind == PAGE_MESSAGE_KEY) host_keys_forward(page->keys, key);
}

// A string from the page, cut at its first NUL as the Windows editor's conversion does;
// anything else the page posts is ignored.
void on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user_data) {
  PageView* page = static_cast<PageView*>(user_data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const size_t length = data ? strnlen(data, size) : 0;
  if (page->keys != nullptr && length > 0 && data[0] == 'k') hand_key_to_host(page, data, length);
  else if (g_utf8_validate(data ? data : "", gssize(length), nullptr)) line_stream_send(page->stream, 'p', data ? data : "", length);
  g_bytes_unref(bytes);
}

// No menu at all: the default one offers navigation, reloading and inspection.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return true;
}

// No dialogs: alert returns at once, confirm and prompt answer no, as with script dialogs
// switched off in WebView2.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer) { return true; }

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  webkit_permission_request_deny(request);
  return true;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer user_data) {
  PageView* page = static_cast<PageView*>(user_data);
  page->on_failed(page->user_data);
}

// Hands the texts that wait, oldest first and up to PAGE_CALL_TEXTS of them or
// PAGE_CALL_BYTES, to the page's delivery function in one call: its arguments are "count" and
// "texts", a dictionary from "0", "1", ... to the texts (UTF-8, no NUL). A call costs the web
// process far more than the texts in it: a host that sets its four outputs together makes one
// call, not four.
void hand_over(PageView* page) {
  GVariantBuilder texts;
  g_variant_builder_init(&texts, G_VARIANT_TYPE_VARDICT);
  unsigned count = 0;
  size_t bytes = 0;
  while (!g_queue_is_empty(page->waiting) && count < PAGE_CALL_TEXTS) {
    const size_t length = strlen(static_cast<const char*>(g_queue_peek_head(page->waiting)));
    if (count > 0 && bytes + length > PAGE_CALL_BYTES) break;
    char* text = static_cast<char*>(g_queue_pop_head(page->waiting));
    char key[16];
    snprintf(key, sizeof key, "%u", count++);
    g_variant_builder_add(&texts, "{sv}", key, g_variant_new_take_string(text));
    bytes += length;
    page->waiting_bytes -= length;
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "count", g_variant_new_uint32(count));
  g_variant_builder_add(&arguments, "{sv}", "texts", g_variant_builder_end(&texts));
  ++page->calls_in_flight;
  webkit_web_view_call_async_javascript_function(page->view, PAGE_SHIM_DELIVER, -1, g_variant_builder_end(&arguments),
                                                 nullptr, nullptr, nullptr, on_delivered, page);
}

void hand_over_while_room(PageView* page) {
  while (!g_queue_is_empty(page->waiting) && page->calls_in_flight < PAGE_CALLS_IN_FLIGHT) hand_over(page);
}

// The texts posted while the main loop served its sources go together, once it is idle.
gboolean on_flush(gpointer user_data) {
  PageView* page = static_cast<PageView*>(user_data);
  page->flush_source = 0;
  hand_over_while_room(page);
  return G_SOURCE_REMOVE;
}

// One call is done (its result, or the error of a document without the shim, is of no
// interest): the texts that waited longest go next.
void on_delivered(GObject* source, GAsyncResult* result, gpointer user_data) {
  PageView* page = static_cast<PageView*>(user_data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value) g_object_unref(value);
  g_clear_error(&error);
  --page->calls_in_flight;
  if (page->waiting == nullptr) return;  // freed
  hand_over_while_room(page);
}

WebKitUserContentManager* make_content_manager(PageView* page) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* shim = webkit_user_script_new(PAGE_SHIM_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, shim);
  webkit_user_script_unref(shim);
  char* signal = g_strconcat("script-message-received::", PAGE_SHIM_HANDLER, nullptr);
  g_signal_connect(content, signal, G_CALLBACK(on_page_message), page);
  g_free(signal);
  webkit_user_content_manager_register_script_message_handler(content, PAGE_SHIM_HANDLER);
  return content;
}

// An ephemeral context writes no cookies, caches or storage to the user's folders. WebKit's
// sandbox is on wherever it can start. It needs no path of the page's: files are read
// outside the sandboxed web process (measured with a page in a folder of its own).
WebKitWebContext* make_context() {
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  if (web_sandbox_usable()) webkit_web_context_set_sandbox_enabled(context, true);
  else fprintf(stderr, "yawpa-editor: no sandbox for the page here (bubblewrap does not start)\n");
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
  return context;
}

void apply_settings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, false);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, false);
  webkit_settings_set_javascript_can_access_clipboard(settings, false);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, false);
  webkit_settings_set_enable_page_cache(settings, false);
  // The page is two small canvases and a few moving bars: painted in software it costs a
  // fraction of what GL compositing does, which on a machine without a GPU (or under Xvfb)
  // runs in Mesa's software renderer. Measured with bench/editor_cpu.sh: the four outputs at
  // 30 Hz went from about 160 % of a core to about 22 %, and the processes' proportional
  // memory from about 400 MiB to about 230 MiB. (Switching WebGL, media and web audio off
  // as well measured no better: left as they are.)
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace

GtkWidget* page_view_create(PageView* page, const char* page_path, LineStream* stream, PageViewFailedFn on_failed,
                            void* user_data) {
  *page = PageView{};
  page->page_uri = g_filename_to_uri(page_path, nullptr, nullptr);
  if (page->page_uri == nullptr) return nullptr;
  page->folder = g_path_get_dirname(page_path);
  page->stream = stream;
  page->waiting = g_queue_new();
  page->on_failed = on_failed;
  page->user_data = user_data;
  page->context = make_context();
  WebKitUserContentManager* content = make_content_manager(page);
  page->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", page->context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  apply_settings(page->view);
  g_signal_connect(page->view, "decide-policy", G_CALLBACK(on_decide_policy), page);
  g_signal_connect(page->view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(page->view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(page->view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(page->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), page);
  return GTK_WIDGET(page->view);
}

void page_view_load(PageView* page) { webkit_web_view_load_uri(page->view, page->page_uri); }

void page_view_post(PageView* page, const char* text, size_t length) {
  length = strnlen(text, length);
  if (!g_utf8_validate(text, gssize(length), nullptr)) return;
  if (length > PAGE_WAITING_LIMIT - page->waiting_bytes) return;
  g_queue_push_tail(page->waiting, g_strndup(text, length));
  page->waiting_bytes += length;
  // Ahead of the view's own drawing (GTK's is at G_PRIORITY_HIGH_IDLE + 20), so that a text
  // waits for no frame.
  if (page->flush_source == 0) page->flush_source = g_idle_add_full(G_PRIORITY_HIGH_IDLE, on_flush, page, nullptr);
}

// The page zoom, not GDK's window scale: GDK scales by whole numbers only and would make the
// window scale times the host's size (start_gtk keeps it at 1). The zoom holds across loads,
// so a scale that comes before the page is there still applies to it. WebKitGTK 2.50 zooms a
// font size given in viewport units twice (10vw at a zoom of 2 gives 140px for an innerWidth
// of 700): a page whose root font size follows the viewport needs it set in px under a zoom.
void page_view_set_scale(PageView* page, double scale) { webkit_web_view_set_zoom_level(page->view, scale); }

void page_view_free(PageView* page) {
  if (page->flush_source) g_source_remove(page->flush_source);
  if (page->waiting) g_queue_free_full(page->waiting, g_free);
  if (page->context) g_object_unref(page->context);
  g_free(page->page_uri);
  g_free(page->folder);
  *page = PageView{};
}

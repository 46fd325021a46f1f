// A stand-in for the browser runtime's loader, WebView2Loader.dll, built for the tests only
// and never copied into a bundle. It serves the environment, the controller (with its
// rasterization scale, and optionally its fourth level), the web view, the settings
// (optionally up to the sixth level) and the event arguments that the editor uses, with real
// reference counts, through our own interface declarations. Like the real runtime it calls completion and event handlers back
// later from the calling thread's message loop, never from inside the call that registered
// them. See standin_control.h for what tests can do with it.
#include <objbase.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "editor/windows/tests/standin/standin_control.h"
#include "editor/windows/wv2_interfaces.h"

namespace {

// ---- shared state --------------------------------------------------------------------------

CRITICAL_SECTION log_lock;
std::string log_text;  // guarded by log_lock
std::atomic<uint32_t> failures{0};
std::atomic<int32_t> live_objects{0};
std::atomic<uint64_t> posts{0};
HINSTANCE module_instance;
constexpr wchar_t RUNTIME_CLASS[] = L"YawpaStandinRuntime";

void log_line(const std::string& line) {
  EnterCriticalSection(&log_lock);
  log_text += line;
  log_text += '\n';
  LeaveCriticalSection(&log_lock);
}

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return "(null)";
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(bytes > 0 ? bytes : 1), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

bool failing(uint32_t bit) { return (failures.load() & bit) != 0; }

LPWSTR task_copy(const wchar_t* text) {
  size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) memcpy(copy, text, bytes);
  return copy;
}

HRESULT WV2_API not_implemented(void*) { return HRESULT(WV2_E_NOTIMPL); }

template <typename Table>
void fill_unused(Table* table) {
  auto** slots = reinterpret_cast<void**>(table);
  for (size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i) slots[i] = reinterpret_cast<void*>(&not_implemented);
}

// Every object starts with its table pointer and a reference count; kind-specific data follows.
template <typename Face>
struct Counted {
  Face face;
  std::atomic<ULONG> references;
};

template <typename Object>
Object* make_object() {
  auto* object = new Object();
  object->references = 1;
  live_objects.fetch_add(1);
  return object;
}

// Destroys through the object's own cleanup once the count reaches 0.
template <typename Object>
ULONG release_object(Object* object) {
  ULONG left = --object->references;
  if (left == 0) {
    object_cleanup(object);
    delete object;
    live_objects.fetch_sub(1);
  }
  return left;
}

// ---- the runtime's window on the calling thread ---------------------------------------------

enum : UINT {
  RUNTIME_ENVIRONMENT_DONE = WM_USER + 1,  // lParam: Environment*
  RUNTIME_CONTROLLER_DONE = WM_USER + 2,   // lParam: Controller*
  RUNTIME_DELIVER = WM_USER + 3,           // lParam: Delivery*
};

struct Settings;
struct WebView;
struct Controller;

struct Environment : Counted<ICoreWebView2Environment> {
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler;  // held until invoked
  HWND runtime_window;
  int32_t view_slot;
};

struct Settings : Counted<ICoreWebView2Settings6> {};

struct WebView : Counted<ICoreWebView2> {
  Settings* settings;
  ICoreWebView2WebMessageReceivedEventHandler* on_message;
  ICoreWebView2NavigationStartingEventHandler* on_navigation;
  ICoreWebView2NewWindowRequestedEventHandler* on_new_window;
  Controller* controller;  // not a reference: the controller owns the web view
  int32_t slot;            // creation order within the test, as tests address it
};

struct Controller : Counted<ICoreWebView2Controller4> {
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler;  // held until invoked
  WebView* web_view;
  HWND runtime_window;
  bool closed;
  RECT bounds;   // as last put, raw pixels
  double scale;  // the rasterization scale, 1 until put
};

// Event arguments: one record type for the three kinds.
struct MessageArgs : Counted<ICoreWebView2WebMessageReceivedEventArgs> {
  std::wstring text;
  int32_t kind;
};
struct NavigationArgs : Counted<ICoreWebView2NavigationStartingEventArgs> {
  std::wstring uri;
  BOOL cancel;
};
struct NewWindowArgs : Counted<ICoreWebView2NewWindowRequestedEventArgs> {
  std::wstring uri;
  BOOL handled;
};

enum DeliveryKind { DELIVER_MESSAGE, DELIVER_NAVIGATION, DELIVER_NEW_WINDOW };

struct Delivery {
  DeliveryKind kind;
  WebView* web_view;  // one reference held by the delivery
  std::wstring text;
  int32_t message_kind;
};

// Web views in creation order, so that a test can address the second editor's page.
constexpr int32_t MAX_VIEWS = 16;
WebView* views[MAX_VIEWS];  // not references; cleared when a web view dies
HWND view_windows[MAX_VIEWS];
std::atomic<int32_t> view_count{0};

const ICoreWebView2EnvironmentTable* environment_table();
const ICoreWebView2Controller4Table* controller_table();
const ICoreWebView2Table* web_view_table();
const ICoreWebView2Settings6Table* settings_table();
const ICoreWebView2WebMessageReceivedEventArgsTable* message_args_table();
const ICoreWebView2NavigationStartingEventArgsTable* navigation_args_table();
const ICoreWebView2NewWindowRequestedEventArgsTable* new_window_args_table();

void object_cleanup(Environment*) {}
void object_cleanup(Settings*) {}
void object_cleanup(MessageArgs*) {}
void object_cleanup(NavigationArgs*) {}
void object_cleanup(NewWindowArgs*) {}

void drop_handlers(WebView* web_view) {
  if (web_view->on_message != nullptr) web_view->on_message->Release();
  if (web_view->on_navigation != nullptr) web_view->on_navigation->Release();
  if (web_view->on_new_window != nullptr) web_view->on_new_window->Release();
  web_view->on_message = nullptr;
  web_view->on_navigation = nullptr;
  web_view->on_new_window = nullptr;
}

void object_cleanup(WebView* web_view) {
  drop_handlers(web_view);
  release_object(web_view->settings);
  for (int32_t i = 0; i < MAX_VIEWS; ++i)
    if (views[i] == web_view) views[i] = nullptr;
}

void object_cleanup(Controller* controller) {
  if (controller->handler != nullptr) controller->handler->Release();
  controller->web_view->controller = nullptr;
  release_object(controller->web_view);
}

// "file:///C:/a%20b/index.html" from "C:\a b\index.html", as the runtime reports navigations.
std::wstring file_uri(const wchar_t* path) {
  std::wstring uri = L"file:///";
  for (const wchar_t* c = path; *c != L'\0'; ++c) {
    if (*c == L'\\')
      uri += L'/';
    else if (*c == L' ')
      uri += L"%20";
    else
      uri += *c;
  }
  return uri;
}

void deliver_message(WebView* web_view, const Delivery& delivery) {
  if (web_view->on_message == nullptr) return log_line("message not delivered");
  auto* args = make_object<MessageArgs>();
  args->face.table = message_args_table();
  args->text = delivery.text;
  args->kind = delivery.message_kind;
  ICoreWebView2WebMessageReceivedEventHandler* handler = web_view->on_message;
  handler->AddRef();
  HRESULT result = handler->Invoke(&web_view->face, &args->face);
  handler->Release();
  char line[64];
  snprintf(line, sizeof line, "message result %08lx", static_cast<unsigned long>(result));
  log_line(line);
  release_object(args);
}

void deliver_navigation(WebView* web_view, const Delivery& delivery) {
  if (web_view->on_navigation == nullptr) return log_line("navigation not delivered");
  auto* args = make_object<NavigationArgs>();
  args->face.table = navigation_args_table();
  args->uri = delivery.text;
  args->cancel = FALSE;
  ICoreWebView2NavigationStartingEventHandler* handler = web_view->on_navigation;
  handler->AddRef();
  handler->Invoke(&web_view->face, &args->face);
  handler->Release();
  log_line("navigation " + utf8(delivery.text.c_str()) + " cancel " + (args->cancel ? "1" : "0"));
  release_object(args);
}

void deliver_new_window(WebView* web_view, const Delivery& delivery) {
  if (web_view->on_new_window == nullptr) return log_line("new window not delivered");
  auto* args = make_object<NewWindowArgs>();
  args->face.table = new_window_args_table();
  args->uri = delivery.text;
  args->handled = FALSE;
  ICoreWebView2NewWindowRequestedEventHandler* handler = web_view->on_new_window;
  handler->AddRef();
  handler->Invoke(&web_view->face, &args->face);
  handler->Release();
  log_line("new window " + utf8(delivery.text.c_str()) + " handled " + (args->handled ? "1" : "0"));
  release_object(args);
}

void environment_done(Environment* environment) {
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler = environment->handler;
  environment->handler = nullptr;
  if (failing(STANDIN_ENVIRONMENT_FAILS))
    handler->Invoke(HRESULT(WV2_E_FAIL), nullptr);
  else
    handler->Invoke(S_OK, &environment->face);
  handler->Release();
  release_object(environment);  // the reference the posted completion held
}

void controller_done(Controller* controller) {
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler = controller->handler;
  controller->handler = nullptr;
  if (failing(STANDIN_CONTROLLER_FAILS))
    handler->Invoke(HRESULT(WV2_E_FAIL), nullptr);
  else
    handler->Invoke(S_OK, reinterpret_cast<ICoreWebView2Controller*>(&controller->face));
  handler->Release();
  release_object(controller);  // the runtime's own reference; the editor keeps its own
}

// [the creating thread] Completions and events arrive here, as from the runtime's loop.
LRESULT CALLBACK runtime_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case RUNTIME_ENVIRONMENT_DONE:
      environment_done(reinterpret_cast<Environment*>(lparam));
      return 0;
    case RUNTIME_CONTROLLER_DONE:
      controller_done(reinterpret_cast<Controller*>(lparam));
      return 0;
    case RUNTIME_DELIVER: {
      auto* delivery = reinterpret_cast<Delivery*>(lparam);
      WebView* web_view = delivery->web_view;
      bool open = web_view->controller != nullptr && !web_view->controller->closed;
      if (!open) log_line("event after close");
      if (open && delivery->kind == DELIVER_MESSAGE) deliver_message(web_view, *delivery);
      if (open && delivery->kind == DELIVER_NAVIGATION) deliver_navigation(web_view, *delivery);
      if (open && delivery->kind == DELIVER_NEW_WINDOW) deliver_new_window(web_view, *delivery);
      release_object(web_view);
      delete delivery;
      return 0;
    }
    default:
      if (message >= 0x8000 && message <= 0x8007) {
        char line[48];
        snprintf(line, sizeof line, "stray %04x received", message);
        log_line(line);
        return 0;
      }
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND make_runtime_window() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = runtime_window_proc;
  window_class.lpszClassName = RUNTIME_CLASS;
  window_class.hInstance = module_instance;
  RegisterClassW(&window_class);  // fails harmlessly once registered
  return CreateWindowExW(0, RUNTIME_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module_instance, nullptr);
}

void log_thread_windows() {
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM) -> BOOL {
        char name[64] = "";
        GetClassNameA(window, name, sizeof name);
        log_line(std::string("thread window ") + name);
        return TRUE;
      },
      0);
}

// ---- IUnknown for every object --------------------------------------------------------------

template <typename Object>
HRESULT answer(Object* object, bool known, void** result) {
  if (!known) {
    *result = nullptr;
    return HRESULT(WV2_E_NOINTERFACE);
  }
  ++object->references;
  *result = &object->face;
  return S_OK;
}

// ---- environment ------------------------------------------------------------------------

HRESULT WV2_API environment_query(ICoreWebView2Environment* self, REFIID iid, void** result) {
  if (result == nullptr) return HRESULT(WV2_E_POINTER);
  return answer(reinterpret_cast<Environment*>(self), iid == WV2_IID_IUNKNOWN || iid == WV2_IID_ENVIRONMENT, result);
}
ULONG WV2_API environment_add_ref(ICoreWebView2Environment* self) { return ++reinterpret_cast<Environment*>(self)->references; }
ULONG WV2_API environment_release(ICoreWebView2Environment* self) { return release_object(reinterpret_cast<Environment*>(self)); }

HRESULT WV2_API environment_create_controller(ICoreWebView2Environment* self, HWND parent,
                                             ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  auto* environment = reinterpret_cast<Environment*>(self);
  if (handler == nullptr) return HRESULT(WV2_E_POINTER);
  char line[64];
  snprintf(line, sizeof line, "create controller parent %llx", static_cast<unsigned long long>(uintptr_t(parent)));
  log_line(line);
  if (failing(STANDIN_CONTROLLER_CALL_FAILS)) return HRESULT(WV2_E_FAIL);
  auto* settings = make_object<Settings>();
  settings->face.table = settings_table();
  auto* web_view = make_object<WebView>();
  web_view->face.table = web_view_table();
  web_view->settings = settings;
  auto* controller = make_object<Controller>();
  controller->face.table = controller_table();
  controller->web_view = web_view;
  web_view->controller = controller;
  controller->runtime_window = environment->runtime_window;
  controller->handler = handler;
  controller->scale = 1;
  handler->AddRef();
  int32_t slot = environment->view_slot;
  web_view->slot = slot;
  if (slot >= 0 && slot < MAX_VIEWS) views[slot] = web_view;
  PostMessageW(environment->runtime_window, RUNTIME_CONTROLLER_DONE, 0, reinterpret_cast<LPARAM>(controller));
  return S_OK;
}

// ---- controller -------------------------------------------------------------------------

Controller* controller_of(void* self) { return reinterpret_cast<Controller*>(self); }

HRESULT WV2_API controller_query(ICoreWebView2Controller4* self, REFIID iid, void** result) {
  if (result == nullptr) return HRESULT(WV2_E_POINTER);
  const bool second = iid == WV2_IID_CONTROLLER2 || iid == WV2_IID_CONTROLLER3;
  const bool fourth = iid == WV2_IID_CONTROLLER4;
  const bool known = iid == WV2_IID_IUNKNOWN || iid == WV2_IID_CONTROLLER ||
                     (second && !failing(STANDIN_NO_CONTROLLER2)) ||
                     (fourth && !failing(STANDIN_NO_CONTROLLER2) && !failing(STANDIN_NO_CONTROLLER4));
  return answer(controller_of(self), known, result);
}
ULONG WV2_API controller_add_ref(ICoreWebView2Controller4* self) { return ++controller_of(self)->references; }
ULONG WV2_API controller_release(ICoreWebView2Controller4* self) { return release_object(controller_of(self)); }

HRESULT WV2_API controller_put_is_visible(ICoreWebView2Controller4*, BOOL visible) {
  log_line(std::string("put_IsVisible ") + (visible ? "1" : "0"));
  return S_OK;
}
// The page's viewport in CSS pixels, as the runtime lays it out: the raw-pixel bounds over the
// rasterization scale (window.innerWidth and innerHeight of the page).
void log_viewport(const Controller* controller) {
  const RECT& b = controller->bounds;
  char line[64];
  snprintf(line, sizeof line, "viewport %ld %ld", std::lround((b.right - b.left) / controller->scale),
           std::lround((b.bottom - b.top) / controller->scale));
  log_line(line);
}
HRESULT WV2_API controller_put_bounds(ICoreWebView2Controller4* self, RECT bounds) {
  char line[96];
  snprintf(line, sizeof line, "put_Bounds %ld %ld %ld %ld", bounds.left, bounds.top, bounds.right, bounds.bottom);
  log_line(line);
  controller_of(self)->bounds = bounds;
  log_viewport(controller_of(self));
  return S_OK;
}
// A scale that is not positive and finite is an invalid argument and changes nothing.
HRESULT WV2_API controller_put_rasterization_scale(ICoreWebView2Controller4* self, double scale) {
  char line[64];
  snprintf(line, sizeof line, "put_RasterizationScale %.3f", scale);
  log_line(line);
  if (!(scale > 0) || !std::isfinite(scale)) return HRESULT(WV2_E_INVALIDARG);
  controller_of(self)->scale = scale;
  log_viewport(controller_of(self));
  return S_OK;
}
HRESULT WV2_API controller_put_detect_monitor_scale(ICoreWebView2Controller4*, BOOL detect) {
  log_line(std::string("put_ShouldDetectMonitorScaleChanges ") + (detect ? "1" : "0"));
  return S_OK;
}
HRESULT WV2_API controller_move_focus(ICoreWebView2Controller4*, int32_t reason) {
  log_line("MoveFocus " + std::to_string(reason));
  return S_OK;
}
HRESULT WV2_API controller_close(ICoreWebView2Controller4* self) {
  Controller* controller = controller_of(self);
  log_line("Close");
  if (controller->closed) return S_OK;
  controller->closed = true;
  drop_handlers(controller->web_view);  // events end with Close, as in the real runtime
  return S_OK;
}
HRESULT WV2_API controller_get_web_view(ICoreWebView2Controller4* self, ICoreWebView2** web_view) {
  if (web_view == nullptr) return HRESULT(WV2_E_POINTER);
  *web_view = nullptr;
  if (failing(STANDIN_WEBVIEW_FAILS)) return HRESULT(WV2_E_FAIL);
  Controller* controller = controller_of(self);
  ++controller->web_view->references;
  *web_view = &controller->web_view->face;
  return S_OK;
}
HRESULT WV2_API controller_put_background(ICoreWebView2Controller4*, Wv2Color color) {
  char line[64];
  snprintf(line, sizeof line, "put_DefaultBackgroundColor %02x%02x%02x%02x", color.a, color.r, color.g, color.b);
  log_line(line);
  return S_OK;
}
HRESULT WV2_API controller_put_allow_external_drop(ICoreWebView2Controller4*, BOOL allow) {
  log_line(std::string("setting AllowExternalDrop ") + (allow ? "1" : "0"));
  return S_OK;
}

// ---- web view ---------------------------------------------------------------------------

WebView* web_view_of(void* self) { return reinterpret_cast<WebView*>(self); }

HRESULT WV2_API web_view_query(ICoreWebView2* self, REFIID iid, void** result) {
  if (result == nullptr) return HRESULT(WV2_E_POINTER);
  return answer(web_view_of(self), iid == WV2_IID_IUNKNOWN || iid == WV2_IID_WEBVIEW, result);
}
ULONG WV2_API web_view_add_ref(ICoreWebView2* self) { return ++web_view_of(self)->references; }
ULONG WV2_API web_view_release(ICoreWebView2* self) { return release_object(web_view_of(self)); }

HRESULT WV2_API web_view_get_settings(ICoreWebView2* self, ICoreWebView2Settings** settings) {
  if (settings == nullptr) return HRESULT(WV2_E_POINTER);
  Settings* object = web_view_of(self)->settings;
  ++object->references;
  *settings = reinterpret_cast<ICoreWebView2Settings*>(&object->face);
  return S_OK;
}

void post_delivery(WebView* web_view, HWND window, DeliveryKind kind, const wchar_t* text, int32_t message_kind) {
  ++web_view->references;
  auto* delivery = new Delivery{kind, web_view, text, message_kind};
  if (!PostMessageW(window, RUNTIME_DELIVER, 0, reinterpret_cast<LPARAM>(delivery))) {
    release_object(web_view);
    delete delivery;
  }
}

HRESULT WV2_API web_view_navigate(ICoreWebView2* self, LPCWSTR uri) {
  if (uri == nullptr) return HRESULT(WV2_E_INVALIDARG);
  WebView* web_view = web_view_of(self);
  log_line("Navigate " + utf8(uri));
  // The runtime reports its own navigation to the page as a file address.
  if (web_view->controller != nullptr)
    post_delivery(web_view, web_view->controller->runtime_window, DELIVER_NAVIGATION, file_uri(uri).c_str(), 0);
  return S_OK;
}

template <typename Handler>
HRESULT add_handler(Handler** slot, Handler* handler, Wv2EventToken* token) {
  if (handler == nullptr || token == nullptr) return HRESULT(WV2_E_POINTER);
  if (*slot != nullptr) (*slot)->Release();
  handler->AddRef();
  *slot = handler;
  token->value = reinterpret_cast<intptr_t>(handler);
  return S_OK;
}

HRESULT WV2_API web_view_add_navigation_starting(ICoreWebView2* self, ICoreWebView2NavigationStartingEventHandler* handler,
                                                 Wv2EventToken* token) {
  log_line("add_NavigationStarting");
  return add_handler(&web_view_of(self)->on_navigation, handler, token);
}
HRESULT WV2_API web_view_add_web_message_received(ICoreWebView2* self,
                                                  ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                  Wv2EventToken* token) {
  log_line("add_WebMessageReceived");
  return add_handler(&web_view_of(self)->on_message, handler, token);
}
HRESULT WV2_API web_view_add_new_window_requested(ICoreWebView2* self,
                                                  ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                  Wv2EventToken* token) {
  log_line("add_NewWindowRequested");
  return add_handler(&web_view_of(self)->on_new_window, handler, token);
}
HRESULT WV2_API web_view_post_string(ICoreWebView2* self, LPCWSTR text) {
  if (text == nullptr) return HRESULT(WV2_E_INVALIDARG);
  posts.fetch_add(1);
  if (!failing(STANDIN_QUIET_POSTS)) log_line("post " + std::to_string(web_view_of(self)->slot) + " " + utf8(text));
  return S_OK;
}

// ---- settings ---------------------------------------------------------------------------

Settings* settings_of(void* self) { return reinterpret_cast<Settings*>(self); }

HRESULT WV2_API settings_query(ICoreWebView2Settings6* self, REFIID iid, void** result) {
  if (result == nullptr) return HRESULT(WV2_E_POINTER);
  bool known = iid == WV2_IID_IUNKNOWN || iid == WV2_IID_SETTINGS || iid == WV2_IID_SETTINGS2 ||
               iid == WV2_IID_SETTINGS3 || iid == WV2_IID_SETTINGS4 || iid == WV2_IID_SETTINGS5 ||
               (iid == WV2_IID_SETTINGS6 && !failing(STANDIN_NO_SETTINGS6));
  return answer(settings_of(self), known, result);
}
ULONG WV2_API settings_add_ref(ICoreWebView2Settings6* self) { return ++settings_of(self)->references; }
ULONG WV2_API settings_release(ICoreWebView2Settings6* self) { return release_object(settings_of(self)); }

HRESULT log_setting(const char* name, BOOL value) {
  log_line(std::string("setting ") + name + " " + (value ? "1" : "0"));
  return S_OK;
}

#define STANDIN_SETTER(function, name) \
  HRESULT WV2_API function(ICoreWebView2Settings6*, BOOL value) { return log_setting(name, value); }
STANDIN_SETTER(put_dialogs, "AreDefaultScriptDialogsEnabled")
STANDIN_SETTER(put_status_bar, "IsStatusBarEnabled")
STANDIN_SETTER(put_dev_tools, "AreDevToolsEnabled")
STANDIN_SETTER(put_context_menus, "AreDefaultContextMenusEnabled")
STANDIN_SETTER(put_host_objects, "AreHostObjectsAllowed")
STANDIN_SETTER(put_zoom_control, "IsZoomControlEnabled")
STANDIN_SETTER(put_accelerator_keys, "AreBrowserAcceleratorKeysEnabled")
STANDIN_SETTER(put_password_autosave, "IsPasswordAutosaveEnabled")
STANDIN_SETTER(put_general_autofill, "IsGeneralAutofillEnabled")
STANDIN_SETTER(put_pinch_zoom, "IsPinchZoomEnabled")
STANDIN_SETTER(put_swipe_navigation, "IsSwipeNavigationEnabled")

HRESULT WV2_API put_script(ICoreWebView2Settings6*, BOOL value) {
  log_setting("IsScriptEnabled", value);
  return failing(STANDIN_SCRIPT_NOT_OK) ? S_FALSE : S_OK;
}

// ---- event arguments --------------------------------------------------------------------

template <typename Object, typename Face>
HRESULT args_query(Face* self, REFIID iid, const IID& own, void** result) {
  if (result == nullptr) return HRESULT(WV2_E_POINTER);
  return answer(reinterpret_cast<Object*>(self), iid == WV2_IID_IUNKNOWN || iid == own, result);
}

HRESULT WV2_API message_query(ICoreWebView2WebMessageReceivedEventArgs* self, REFIID iid, void** result) {
  return args_query<MessageArgs>(self, iid, WV2_IID_WEB_MESSAGE_RECEIVED_ARGS, result);
}
ULONG WV2_API message_add_ref(ICoreWebView2WebMessageReceivedEventArgs* self) {
  return ++reinterpret_cast<MessageArgs*>(self)->references;
}
ULONG WV2_API message_release(ICoreWebView2WebMessageReceivedEventArgs* self) {
  return release_object(reinterpret_cast<MessageArgs*>(self));
}
HRESULT WV2_API message_try_get_string(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* text) {
  if (text == nullptr) return HRESULT(WV2_E_POINTER);
  *text = nullptr;
  auto* args = reinterpret_cast<MessageArgs*>(self);
  if (args->kind != STANDIN_MESSAGE_STRING) return HRESULT(WV2_E_INVALIDARG);
  *text = task_copy(args->text.c_str());
  return *text != nullptr ? S_OK : HRESULT(WV2_E_OUTOFMEMORY);
}

HRESULT WV2_API navigation_query(ICoreWebView2NavigationStartingEventArgs* self, REFIID iid, void** result) {
  return args_query<NavigationArgs>(self, iid, WV2_IID_NAVIGATION_STARTING_ARGS, result);
}
ULONG WV2_API navigation_add_ref(ICoreWebView2NavigationStartingEventArgs* self) {
  return ++reinterpret_cast<NavigationArgs*>(self)->references;
}
ULONG WV2_API navigation_release(ICoreWebView2NavigationStartingEventArgs* self) {
  return release_object(reinterpret_cast<NavigationArgs*>(self));
}
HRESULT WV2_API navigation_get_uri(ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri) {
  if (uri == nullptr) return HRESULT(WV2_E_POINTER);
  *uri = task_copy(reinterpret_cast<NavigationArgs*>(self)->uri.c_str());
  return *uri != nullptr ? S_OK : HRESULT(WV2_E_OUTOFMEMORY);
}
HRESULT WV2_API navigation_put_cancel(ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) {
  reinterpret_cast<NavigationArgs*>(self)->cancel = cancel;
  return S_OK;
}

HRESULT WV2_API new_window_query(ICoreWebView2NewWindowRequestedEventArgs* self, REFIID iid, void** result) {
  return args_query<NewWindowArgs>(self, iid, WV2_IID_NEW_WINDOW_REQUESTED_ARGS, result);
}
ULONG WV2_API new_window_add_ref(ICoreWebView2NewWindowRequestedEventArgs* self) {
  return ++reinterpret_cast<NewWindowArgs*>(self)->references;
}
ULONG WV2_API new_window_release(ICoreWebView2NewWindowRequestedEventArgs* self) {
  return release_object(reinterpret_cast<NewWindowArgs*>(self));
}
HRESULT WV2_API new_window_get_uri(ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri) {
  if (uri == nullptr) return HRESULT(WV2_E_POINTER);
  *uri = task_copy(reinterpret_cast<NewWindowArgs*>(self)->uri.c_str());
  return *uri != nullptr ? S_OK : HRESULT(WV2_E_OUTOFMEMORY);
}
HRESULT WV2_API new_window_put_handled(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) {
  reinterpret_cast<NewWindowArgs*>(self)->handled = handled;
  return S_OK;
}

// ---- tables, each filled in one place, slot by slot ---------------------------------------

const ICoreWebView2EnvironmentTable* environment_table() {
  static ICoreWebView2EnvironmentTable table = [] {
    ICoreWebView2EnvironmentTable t;
    fill_unused(&t);
    t.QueryInterface = environment_query;                      // 0
    t.AddRef = environment_add_ref;                            // 1
    t.Release = environment_release;                           // 2
    t.CreateCoreWebView2Controller = environment_create_controller;  // 3
    return t;
  }();
  return &table;
}

const ICoreWebView2Controller4Table* controller_table() {
  static ICoreWebView2Controller4Table table = [] {
    ICoreWebView2Controller4Table t;
    fill_unused(&t);
    t.QueryInterface = controller_query;                     // 0
    t.AddRef = controller_add_ref;                           // 1
    t.Release = controller_release;                          // 2
    t.put_IsVisible = controller_put_is_visible;             // 4
    t.put_Bounds = controller_put_bounds;                    // 6
    t.MoveFocus = controller_move_focus;                     // 12
    t.Close = controller_close;                              // 24
    t.get_CoreWebView2 = controller_get_web_view;            // 25
    t.put_DefaultBackgroundColor = controller_put_background;  // 27
    t.put_RasterizationScale = controller_put_rasterization_scale;  // 29
    t.put_ShouldDetectMonitorScaleChanges = controller_put_detect_monitor_scale;  // 31
    t.put_AllowExternalDrop = controller_put_allow_external_drop;  // 37
    return t;
  }();
  return &table;
}

const ICoreWebView2Table* web_view_table() {
  static ICoreWebView2Table table = [] {
    ICoreWebView2Table t;
    fill_unused(&t);
    t.QueryInterface = web_view_query;                           // 0
    t.AddRef = web_view_add_ref;                                 // 1
    t.Release = web_view_release;                                // 2
    t.get_Settings = web_view_get_settings;                      // 3
    t.Navigate = web_view_navigate;                              // 5
    t.add_NavigationStarting = web_view_add_navigation_starting;  // 7
    t.PostWebMessageAsString = web_view_post_string;             // 33
    t.add_WebMessageReceived = web_view_add_web_message_received;  // 34
    t.add_NewWindowRequested = web_view_add_new_window_requested;  // 44
    return t;
  }();
  return &table;
}

const ICoreWebView2Settings6Table* settings_table() {
  static ICoreWebView2Settings6Table table = [] {
    ICoreWebView2Settings6Table t;
    fill_unused(&t);
    t.QueryInterface = settings_query;                              // 0
    t.AddRef = settings_add_ref;                                    // 1
    t.Release = settings_release;                                   // 2
    t.put_IsScriptEnabled = put_script;                             // 4
    t.put_AreDefaultScriptDialogsEnabled = put_dialogs;             // 8
    t.put_IsStatusBarEnabled = put_status_bar;                      // 10
    t.put_AreDevToolsEnabled = put_dev_tools;                       // 12
    t.put_AreDefaultContextMenusEnabled = put_context_menus;        // 14
    t.put_AreHostObjectsAllowed = put_host_objects;                 // 16
    t.put_IsZoomControlEnabled = put_zoom_control;                  // 18
    t.put_AreBrowserAcceleratorKeysEnabled = put_accelerator_keys;  // 24
    t.put_IsPasswordAutosaveEnabled = put_password_autosave;        // 26
    t.put_IsGeneralAutofillEnabled = put_general_autofill;          // 28
    t.put_IsPinchZoomEnabled = put_pinch_zoom;                      // 30
    t.put_IsSwipeNavigationEnabled = put_swipe_navigation;          // 32
    return t;
  }();
  return &table;
}

template <typename Table, typename Face>
Table args_table(HRESULT(WV2_API* query)(Face*, REFIID, void**), ULONG(WV2_API* add_ref)(Face*),
                 ULONG(WV2_API* release)(Face*)) {
  Table t;
  fill_unused(&t);
  t.QueryInterface = query;
  t.AddRef = add_ref;
  t.Release = release;
  return t;
}

const ICoreWebView2WebMessageReceivedEventArgsTable* message_args_table() {
  static ICoreWebView2WebMessageReceivedEventArgsTable table = [] {
    auto t = args_table<ICoreWebView2WebMessageReceivedEventArgsTable>(message_query, message_add_ref, message_release);
    t.TryGetWebMessageAsString = message_try_get_string;  // 5
    return t;
  }();
  return &table;
}

const ICoreWebView2NavigationStartingEventArgsTable* navigation_args_table() {
  static ICoreWebView2NavigationStartingEventArgsTable table = [] {
    auto t = args_table<ICoreWebView2NavigationStartingEventArgsTable>(navigation_query, navigation_add_ref,
                                                                        navigation_release);
    t.get_Uri = navigation_get_uri;        // 3
    t.put_Cancel = navigation_put_cancel;  // 8
    return t;
  }();
  return &table;
}

const ICoreWebView2NewWindowRequestedEventArgsTable* new_window_args_table() {
  static ICoreWebView2NewWindowRequestedEventArgsTable table = [] {
    auto t = args_table<ICoreWebView2NewWindowRequestedEventArgsTable>(new_window_query, new_window_add_ref,
                                                                        new_window_release);
    t.get_Uri = new_window_get_uri;          // 3
    t.put_Handled = new_window_put_handled;  // 6
    return t;
  }();
  return &table;
}

}  // namespace

// ---- the creation of an environment ------------------------------------------------------

namespace {

HRESULT create_environment(LPCWSTR browser_folder, LPCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log_thread_windows();
  log_line("environment browser " + utf8(browser_folder) + " data " + utf8(user_data_folder));
  if (options != nullptr) {
    LPWSTR arguments = nullptr, version = nullptr;
    options->get_AdditionalBrowserArguments(&arguments);
    options->get_TargetCompatibleBrowserVersion(&version);
    log_line("option arguments " + utf8(arguments) + " version " + utf8(version));
    CoTaskMemFree(arguments);
    CoTaskMemFree(version);
  }
  if (failing(STANDIN_NO_RUNTIME)) return HRESULT(WV2_E_FILE_NOT_FOUND);
  if (handler == nullptr) return HRESULT(WV2_E_POINTER);
  // The runtime makes its user data folder at once, with something inside.
  if (user_data_folder != nullptr && CreateDirectoryW(user_data_folder, nullptr)) {
    std::wstring inside = std::wstring(user_data_folder) + L"\\Local State";
    HANDLE file = CreateFileW(inside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  auto* environment = make_object<Environment>();
  environment->face.table = environment_table();
  environment->runtime_window = make_runtime_window();
  environment->view_slot = view_count.fetch_add(1);
  if (environment->view_slot < MAX_VIEWS) view_windows[environment->view_slot] = environment->runtime_window;
  environment->handler = handler;
  handler->AddRef();
  PostMessageW(environment->runtime_window, RUNTIME_ENVIRONMENT_DONE, 0, reinterpret_cast<LPARAM>(environment));
  return S_OK;
}

}  // namespace

#if !defined(STANDIN_CLIENT_DLL)

// ---- the loader's export ------------------------------------------------------------------

extern "C" __declspec(dllexport) HRESULT WINAPI CreateCoreWebView2EnvironmentWithOptions(
    LPCWSTR browser_folder, LPCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  return create_environment(browser_folder, user_data_folder, options, handler);
}

#else

// ---- the runtime client DLL's exports ------------------------------------------------------

namespace {

StandinClientCall client_call;  // guarded by log_lock

void copy_text(wchar_t* out, size_t capacity, const wchar_t* text) {
  out[0] = L'\0';
  if (text != nullptr) wcsncat(out, text, capacity - 1);
}

// Whether the object answers for the interface, as the real runtime would ask it.
bool answers(IUnknown* object, const IID& iid) {
  void* face = nullptr;
  if (object == nullptr || FAILED(object->QueryInterface(iid, &face)) || face == nullptr) return false;
  static_cast<IUnknown*>(face)->Release();
  return true;
}

}  // namespace

// The client DLL's creation export, as the editor's built-in loader calls it. The first
// argument is read as the byte a C++ bool is passed in. Records what it was given, then
// creates the environment as the loader's export does.
extern "C" __declspec(dllexport) HRESULT WINAPI CreateWebViewEnvironmentWithOptionsInternal(
    uint8_t check_running_instance, int32_t runtime_type, LPCWSTR user_data_folder, IUnknown* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  EnterCriticalSection(&log_lock);
  client_call.calls += 1;
  client_call.check_running_instance = check_running_instance;
  client_call.runtime_type = runtime_type;
  copy_text(client_call.user_data_folder, STANDIN_PATH_CAPACITY, user_data_folder);
  client_call.options_answer = answers(options, WV2_IID_ENVIRONMENT_OPTIONS) ? 1 : 0;
  client_call.handler_answers = answers(handler, WV2_IID_ENVIRONMENT_COMPLETED_HANDLER) ? 1 : 0;
  LeaveCriticalSection(&log_lock);
  ICoreWebView2EnvironmentOptions* typed = nullptr;
  if (options != nullptr) options->QueryInterface(WV2_IID_ENVIRONMENT_OPTIONS, reinterpret_cast<void**>(&typed));
  const HRESULT result = create_environment(nullptr, user_data_folder, typed, handler);
  if (typed != nullptr) typed->Release();
  return result;
}

// S_OK once nothing this copy made is alive, unless the test asked for a runtime that stays
// (the environment variable YAWPA_STANDIN_CANNOT_UNLOAD).
extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() {
  if (GetEnvironmentVariableW(L"YAWPA_STANDIN_CANNOT_UNLOAD", nullptr, 0) > 0) return S_FALSE;
  return live_objects.load() == 0 ? S_OK : S_FALSE;
}

extern "C" __declspec(dllexport) void WINAPI standin_client_call(StandinClientCall* out) {
  EnterCriticalSection(&log_lock);
  *out = client_call;
  LeaveCriticalSection(&log_lock);
  GetModuleFileNameW(module_instance, out->module_path, STANDIN_PATH_CAPACITY);
}

#endif  // STANDIN_CLIENT_DLL

// ---- the tests' exports -------------------------------------------------------------------

extern "C" __declspec(dllexport) void WINAPI standin_configure(uint32_t chosen_failures) {
  failures.store(chosen_failures);
  for (int32_t i = 0; i < MAX_VIEWS; ++i) {
    views[i] = nullptr;
    view_windows[i] = nullptr;
  }
  view_count.store(0);
  posts.store(0);
  EnterCriticalSection(&log_lock);
  log_text.clear();
  LeaveCriticalSection(&log_lock);
}

extern "C" __declspec(dllexport) uint32_t WINAPI standin_log_copy(char* out, uint32_t capacity) {
  EnterCriticalSection(&log_lock);
  uint32_t length = uint32_t(log_text.size());
  if (out != nullptr && capacity > 0) {
    uint32_t n = length < capacity - 1 ? length : capacity - 1;
    memcpy(out, log_text.data(), n);
    out[n] = '\0';
  }
  LeaveCriticalSection(&log_lock);
  return length;
}

extern "C" __declspec(dllexport) int32_t WINAPI standin_log_count(const char* needle) {
  if (needle == nullptr || needle[0] == '\0') return 0;
  EnterCriticalSection(&log_lock);
  int32_t count = 0;
  for (size_t at = log_text.find(needle); at != std::string::npos; at = log_text.find(needle, at + 1)) ++count;
  LeaveCriticalSection(&log_lock);
  return count;
}

extern "C" __declspec(dllexport) int32_t WINAPI standin_live_objects() { return live_objects.load(); }

extern "C" __declspec(dllexport) uint64_t WINAPI standin_post_count() { return posts.load(); }

namespace {
// The web view of a test's view index, or null. Deliveries are posted to the runtime window
// of the thread that made it, so the events run there.
int32_t inject(int32_t view, DeliveryKind kind, const wchar_t* text, int32_t message_kind) {
  if (view < 0 || view >= MAX_VIEWS || views[view] == nullptr || text == nullptr) return 0;
  post_delivery(views[view], view_windows[view], kind, text, message_kind);
  return 1;
}
}  // namespace

extern "C" __declspec(dllexport) int32_t WINAPI standin_inject_message(int32_t view, const wchar_t* text,
                                                                        int32_t kind) {
  return inject(view, DELIVER_MESSAGE, text, kind);
}

extern "C" __declspec(dllexport) int32_t WINAPI standin_inject_navigation(int32_t view, const wchar_t* uri) {
  return inject(view, DELIVER_NAVIGATION, uri, 0);
}

extern "C" __declspec(dllexport) int32_t WINAPI standin_inject_new_window(int32_t view, const wchar_t* uri) {
  return inject(view, DELIVER_NEW_WINDOW, uri, 0);
}

extern "C" __declspec(dllexport) int32_t WINAPI standin_post_stray(int32_t view, UINT message) {
  if (view < 0 || view >= MAX_VIEWS || view_windows[view] == nullptr) return 0;
  return PostMessageW(view_windows[view], message, 0, 0) ? 1 : 0;
}

// A class a DLL registered outlives the DLL; unregistered here so that a later load (at
// another address, perhaps) registers its own window procedure again.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    module_instance = instance;
    InitializeCriticalSection(&log_lock);
  } else if (reason == DLL_PROCESS_DETACH) {
    UnregisterClassW(RUNTIME_CLASS, module_instance);
    DeleteCriticalSection(&log_lock);
  }
  return TRUE;
}

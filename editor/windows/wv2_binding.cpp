// The editor's side of the browser control: the environment options, the one handler object
// that receives every completion and event, the controller's settings, the navigation policy
// and the page's messages. Everything here runs on the editor thread; the runtime calls the
// handlers back from that thread's message loop.
#include "editor/windows/wv2_binding.h"

#include "editor/file_address.h"

#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

constexpr wchar_t BROWSER_ARGUMENTS[] = L"--allow-file-access-from-files";
constexpr wchar_t TARGET_BROWSER_VERSION[] = L"131.0.2903.40";
constexpr wchar_t FILE_SCHEME[] = L"file:";

// A failed allocation or conversion as an HRESULT. The last error may be 0 after a failed
// allocation; that must still read as a failure, never as S_OK.
HRESULT last_error_result() {
  DWORD error = GetLastError();
  if (error == 0) return HRESULT(WV2_E_OUTOFMEMORY);
  if (HRESULT(error) < 0) return HRESULT(error);
  return HRESULT(0x80070000u | (error & 0xFFFFu));
}

// A CoTaskMemAlloc copy, or null.
LPWSTR task_copy(LPCWSTR text) {
  size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  LPWSTR copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) memcpy(copy, text, bytes);
  return copy;
}

HRESULT get_string(LPCWSTR stored, LPWSTR* value) {
  if (value == nullptr) return HRESULT(WV2_E_POINTER);
  *value = nullptr;
  if (stored == nullptr) return S_OK;
  *value = task_copy(stored);
  return *value != nullptr ? S_OK : last_error_result();
}

HRESULT put_string(LPWSTR* stored, LPCWSTR value) {
  CoTaskMemFree(*stored);
  *stored = nullptr;
  if (value == nullptr) return S_OK;
  *stored = task_copy(value);
  return *stored != nullptr ? S_OK : last_error_result();
}

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

bool inside_page_folder(LPCWSTR uri, LPCWSTR folder) {
  return folder != nullptr &&
         file_address_in_folder(reinterpret_cast<const char16_t*>(uri), reinterpret_cast<const char16_t*>(folder));
}

bool begins_with_file_scheme(LPCWSTR uri) {
  return uri != nullptr && wcsncmp(uri, FILE_SCHEME, wcslen(FILE_SCHEME)) == 0;
}

}  // namespace

// ---- WV2EnvironmentOptions --------------------------------------------------------------

WV2EnvironmentOptions::WV2EnvironmentOptions()
    : additional_browser_arguments(nullptr),
      language(nullptr),
      target_compatible_browser_version(task_copy(TARGET_BROWSER_VERSION)),
      allow_single_sign_on(0),
      reference_count(1) {}

WV2EnvironmentOptions::~WV2EnvironmentOptions() {
  CoTaskMemFree(additional_browser_arguments);
  CoTaskMemFree(language);
  CoTaskMemFree(target_compatible_browser_version);
}

HRESULT WV2_API WV2EnvironmentOptions::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return HRESULT(WV2_E_POINTER);
  if (iid != WV2_IID_ENVIRONMENT_OPTIONS && iid != WV2_IID_IUNKNOWN) {
    *object = nullptr;
    return HRESULT(WV2_E_NOINTERFACE);
  }
  *object = static_cast<ICoreWebView2EnvironmentOptions*>(this);
  AddRef();
  return S_OK;
}

ULONG WV2_API WV2EnvironmentOptions::AddRef() { return ULONG(InterlockedIncrement(&reference_count)); }

// The count that reaches 0 destroys: a compare and a separate decrement could let two
// releases on two threads both skip the destruction.
ULONG WV2_API WV2EnvironmentOptions::Release() {
  LONG count = InterlockedDecrement(&reference_count);
  if (count == 0) delete this;
  return ULONG(count);
}

HRESULT WV2_API WV2EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return get_string(additional_browser_arguments, value);
}
HRESULT WV2_API WV2EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  return put_string(&additional_browser_arguments, value);
}
HRESULT WV2_API WV2EnvironmentOptions::get_Language(LPWSTR* value) { return get_string(language, value); }
HRESULT WV2_API WV2EnvironmentOptions::put_Language(LPCWSTR value) { return put_string(&language, value); }
HRESULT WV2_API WV2EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return get_string(target_compatible_browser_version, value);
}
HRESULT WV2_API WV2EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  return put_string(&target_compatible_browser_version, value);
}
HRESULT WV2_API WV2EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (allow == nullptr) return HRESULT(WV2_E_POINTER);
  *allow = allow_single_sign_on;
  return S_OK;
}
HRESULT WV2_API WV2EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  allow_single_sign_on = allow;
  return S_OK;
}

// ---- WV2Handler: COM ---------------------------------------------------------------------

WV2Handler::WV2Handler(Editor* served, LPCWSTR page_path)
    : reference_count(1), editor(served), page_address(task_copy(page_path)), page_folder(nullptr) {
  message_buffer[0] = '\0';
  if (page_address == nullptr) return;
  page_folder = task_copy(page_address);
  if (page_folder == nullptr) return;
  wchar_t* last_separator = wcsrchr(page_folder, L'\\');
  if (last_separator != nullptr) *last_separator = L'\0';
}

WV2Handler::~WV2Handler() {
  CoTaskMemFree(page_address);
  CoTaskMemFree(page_folder);
}

// Every interface of the handler, and IUnknown, whose answer is always the same pointer so
// that the runtime can compare identities.
HRESULT WV2_API WV2Handler::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return HRESULT(WV2_E_POINTER);
  if (iid == WV2_IID_IUNKNOWN || iid == WV2_IID_ENVIRONMENT_COMPLETED_HANDLER)
    *object = static_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(this);
  else if (iid == WV2_IID_CONTROLLER_COMPLETED_HANDLER)
    *object = static_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(this);
  else if (iid == WV2_IID_WEB_MESSAGE_RECEIVED_HANDLER)
    *object = static_cast<ICoreWebView2WebMessageReceivedEventHandler*>(this);
  else if (iid == WV2_IID_NAVIGATION_STARTING_HANDLER)
    *object = static_cast<ICoreWebView2NavigationStartingEventHandler*>(this);
  else if (iid == WV2_IID_NEW_WINDOW_REQUESTED_HANDLER)
    *object = static_cast<ICoreWebView2NewWindowRequestedEventHandler*>(this);
  else {
    *object = nullptr;
    return HRESULT(WV2_E_NOINTERFACE);
  }
  AddRef();
  return S_OK;
}

ULONG WV2_API WV2Handler::AddRef() { return ULONG(InterlockedIncrement(&reference_count)); }

ULONG WV2_API WV2Handler::Release() {
  LONG count = InterlockedDecrement(&reference_count);
  if (count == 0) delete this;
  return ULONG(count);
}

// ---- WV2Handler: environment and controller ---------------------------------------------

HRESULT WV2_API WV2Handler::Invoke(HRESULT error_code, ICoreWebView2Environment* environment) {
  HRESULT result = error_code;
  if (SUCCEEDED(result) && environment == nullptr) result = HRESULT(WV2_E_POINTER);
  if (SUCCEEDED(result)) {
    result = environment->table->CreateCoreWebView2Controller(
        environment, editor->web_window, static_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(this));
    if (SUCCEEDED(result)) return S_OK;
  }
  PostMessageA(editor->web_window, EDITOR_MSG_READY, 0, 0);
  return result;
}

namespace {

// Optional settings: each level is asked for, used and released; a runtime without it keeps
// its default for those settings only.
template <typename Level>
Level* query_level(ICoreWebView2Settings* settings, const IID& iid) {
  Level* level = nullptr;
  if (FAILED(settings->table->QueryInterface(settings, iid, reinterpret_cast<void**>(&level)))) return nullptr;
  return level;
}

void switch_off_optional_features(ICoreWebView2Controller* controller, ICoreWebView2Settings* settings) {
  if (auto* s3 = query_level<ICoreWebView2Settings3>(settings, WV2_IID_SETTINGS3)) {
    s3->table->put_AreBrowserAcceleratorKeysEnabled(s3, FALSE);
    s3->table->Release(s3);
  }
  if (auto* s4 = query_level<ICoreWebView2Settings4>(settings, WV2_IID_SETTINGS4)) {
    s4->table->put_IsPasswordAutosaveEnabled(s4, FALSE);
    s4->table->put_IsGeneralAutofillEnabled(s4, FALSE);
    s4->table->Release(s4);
  }
  if (auto* s5 = query_level<ICoreWebView2Settings5>(settings, WV2_IID_SETTINGS5)) {
    s5->table->put_IsPinchZoomEnabled(s5, FALSE);
    s5->table->Release(s5);
  }
  if (auto* s6 = query_level<ICoreWebView2Settings6>(settings, WV2_IID_SETTINGS6)) {
    s6->table->put_IsSwipeNavigationEnabled(s6, FALSE);
    s6->table->Release(s6);
  }
  ICoreWebView2Controller4* c4 = nullptr;
  if (SUCCEEDED(controller->table->QueryInterface(controller, WV2_IID_CONTROLLER4, reinterpret_cast<void**>(&c4))) &&
      c4 != nullptr) {
    c4->table->put_AllowExternalDrop(c4, FALSE);
    c4->table->Release(c4);
  }
}

// Context menus, developer tools, status bar, zoom control and script dialogs are off; a
// failure of these is ignored. Scripts must run and host objects be allowed.
bool apply_settings(ICoreWebView2Controller* controller, ICoreWebView2Settings* settings) {
  settings->table->put_AreDefaultContextMenusEnabled(settings, FALSE);
  settings->table->put_AreDevToolsEnabled(settings, FALSE);
  settings->table->put_IsStatusBarEnabled(settings, FALSE);
  settings->table->put_IsZoomControlEnabled(settings, FALSE);
  settings->table->put_AreDefaultScriptDialogsEnabled(settings, FALSE);
  switch_off_optional_features(controller, settings);
  if (settings->table->put_IsScriptEnabled(settings, TRUE) != S_OK) return false;
  return SUCCEEDED(settings->table->put_AreHostObjectsAllowed(settings, TRUE));
}

// The page's own background (page.css, --bg), opaque: the control shows it until the page has
// drawn, instead of a white flash. A runtime without the second controller level keeps its
// own.
constexpr Wv2Color PAGE_BACKGROUND = {0xFF, 0x12, 0x14, 0x18};

void paint_page_background(ICoreWebView2Controller* controller) {
  ICoreWebView2Controller2* c2 = nullptr;
  if (SUCCEEDED(controller->table->QueryInterface(controller, WV2_IID_CONTROLLER2, reinterpret_cast<void**>(&c2))) &&
      c2 != nullptr) {
    c2->table->put_DefaultBackgroundColor(c2, PAGE_BACKGROUND);
    c2->table->Release(c2);
  }
}

}  // namespace

bool WV2Handler::set_up_web_view(ICoreWebView2Controller* controller, ICoreWebView2* web_view) {
  paint_page_background(controller);
  // Before the first navigation, so that the page lays out at its CSS size from the start.
  wv2_set_scale(controller, editor->scale);
  ICoreWebView2Settings* settings = nullptr;
  if (FAILED(web_view->table->get_Settings(web_view, &settings)) || settings == nullptr) return false;
  bool ok = apply_settings(controller, settings);
  settings->table->Release(settings);
  if (!ok) return false;
  RECT bounds{};
  GetClientRect(editor->web_window, &bounds);
  Wv2EventToken token{};
  return SUCCEEDED(controller->table->put_Bounds(controller, bounds)) &&
         SUCCEEDED(web_view->table->add_WebMessageReceived(
             web_view, static_cast<ICoreWebView2WebMessageReceivedEventHandler*>(this), &token)) &&
         SUCCEEDED(web_view->table->add_NavigationStarting(
             web_view, static_cast<ICoreWebView2NavigationStartingEventHandler*>(this), &token)) &&
         SUCCEEDED(web_view->table->add_NewWindowRequested(
             web_view, static_cast<ICoreWebView2NewWindowRequestedEventHandler*>(this), &token)) &&
         page_address != nullptr && SUCCEEDED(web_view->table->Navigate(web_view, page_address));
}

HRESULT WV2_API WV2Handler::Invoke(HRESULT error_code, ICoreWebView2Controller* controller) {
  if (FAILED(error_code) || controller == nullptr) {
    PostMessageA(editor->web_window, EDITOR_MSG_READY, 0, 0);
    return FAILED(error_code) ? error_code : HRESULT(WV2_E_POINTER);
  }
  ICoreWebView2* web_view = nullptr;
  bool ok = SUCCEEDED(controller->table->get_CoreWebView2(controller, &web_view)) && web_view != nullptr &&
            set_up_web_view(controller, web_view);
  if (web_view != nullptr) web_view->table->Release(web_view);
  if (!ok) {
    PostMessageA(editor->web_window, EDITOR_MSG_READY, 0, 0);
    return HRESULT(WV2_E_FAIL);
  }
  controller->table->AddRef(controller);
  editor->controller = controller;
  PostMessageA(editor->web_window, EDITOR_MSG_READY, 1, 0);
  return S_OK;
}

// ---- WV2Handler: events ------------------------------------------------------------------

HRESULT WV2_API WV2Handler::Invoke(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (args == nullptr) return HRESULT(WV2_E_POINTER);
  LPWSTR text = nullptr;
  HRESULT result = args->table->TryGetWebMessageAsString(args, &text);
  if (FAILED(result)) return result;
  if (text == nullptr) return HRESULT(WV2_E_POINTER);
  int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    result = last_error_result();
    CoTaskMemFree(text);
    return result;
  }
  char* utf8 = message_buffer;
  if (size_t(bytes) > sizeof message_buffer) {
    utf8 = static_cast<char*>(malloc(size_t(bytes)));
    if (utf8 == nullptr) {
      CoTaskMemFree(text);
      return HRESULT(WV2_E_OUTOFMEMORY);
    }
  }
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, utf8, bytes, nullptr, nullptr);
  dispatch_page_message(editor, &editor->editor_callbacks, utf8);
  if (utf8 != message_buffer) free(utf8);
  CoTaskMemFree(text);
  return S_OK;
}

// Addresses other than "file:" leave the editor: cancelled here, offered to the system's
// handler for web addresses. A "file:" address outside the page's folder is cancelled too,
// so the page can never show the user's other files.
HRESULT WV2_API WV2Handler::Invoke(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
  if (args == nullptr) return HRESULT(WV2_E_POINTER);
  LPWSTR uri = nullptr;
  HRESULT result = args->table->get_Uri(args, &uri);
  if (FAILED(result)) return result;
  if (!begins_with_file_scheme(uri)) {
    args->table->put_Cancel(args, TRUE);
    open_external(uri);
  } else if (!inside_page_folder(uri, page_folder)) {
    args->table->put_Cancel(args, TRUE);
  }
  CoTaskMemFree(uri);
  return S_OK;
}

// Likewise for new windows; a "file:" one inside the page's folder is left to the runtime.
HRESULT WV2_API WV2Handler::Invoke(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
  if (args == nullptr) return HRESULT(WV2_E_POINTER);
  LPWSTR uri = nullptr;
  HRESULT result = args->table->get_Uri(args, &uri);
  if (FAILED(result)) return result;
  if (!begins_with_file_scheme(uri)) {
    args->table->put_Handled(args, TRUE);
    open_external(uri);
  } else if (!inside_page_folder(uri, page_folder)) {
    args->table->put_Handled(args, TRUE);
  }
  CoTaskMemFree(uri);
  return S_OK;
}

// ---- requesting the environment ----------------------------------------------------------

bool wv2_request_environment(Editor* editor, const Wv2Loader* loader, const wchar_t* page_path) {
  editor->options = new (std::nothrow) WV2EnvironmentOptions();
  if (editor->options == nullptr) return false;
  editor->handler = new (std::nothrow) WV2Handler(editor, page_path);
  if (editor->handler == nullptr) return false;
  if (FAILED(editor->options->put_AdditionalBrowserArguments(BROWSER_ARGUMENTS))) return false;
  return SUCCEEDED(wv2_loader_create_environment(
      loader, editor->data_folder, editor->options,
      static_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(editor->handler)));
}

void wv2_set_scale(ICoreWebView2Controller* controller, double scale) {
  ICoreWebView2Controller3* c3 = nullptr;
  if (FAILED(controller->table->QueryInterface(controller, WV2_IID_CONTROLLER3, reinterpret_cast<void**>(&c3))) ||
      c3 == nullptr)
    return;
  c3->table->put_ShouldDetectMonitorScaleChanges(c3, FALSE);
  c3->table->put_RasterizationScale(c3, scale);
  c3->table->Release(c3);
}

void wv2_release(Editor* editor) {
  if (editor->handler != nullptr) editor->handler->Release();
  editor->handler = nullptr;
  if (editor->options != nullptr) editor->options->Release();
  editor->options = nullptr;
}

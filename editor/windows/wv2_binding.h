// The two classes the editor implements for the browser runtime (Windows only). They are the
// only classes with virtual operations in the code base: the runtime calls them through
// tables the compiler lays out from our interface declarations (wv2_interfaces.h).
#pragma once

#if defined(_WIN32)

#include "editor/windows/editor_internal.h"
#include "editor/windows/wv2_interfaces.h"

// The options the runtime reads when it creates the environment. Strings are CoTaskMemAlloc
// copies; each getter hands out a new copy that the reader frees. [editor thread]
struct WV2EnvironmentOptions final : ICoreWebView2EnvironmentOptions {
  LPWSTR additional_browser_arguments;  // set to "--allow-file-access-from-files" after creation
  LPWSTR language;                      // null
  LPWSTR target_compatible_browser_version;  // "131.0.2903.40", null if that copy failed
  BOOL allow_single_sign_on;
  LONG reference_count;  // starts at 1

  WV2EnvironmentOptions();
  ~WV2EnvironmentOptions();
  HRESULT WV2_API QueryInterface(REFIID iid, void** object) override;
  ULONG WV2_API AddRef() override;
  ULONG WV2_API Release() override;
  HRESULT WV2_API get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT WV2_API put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT WV2_API get_Language(LPWSTR* value) override;
  HRESULT WV2_API put_Language(LPCWSTR value) override;
  HRESULT WV2_API get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT WV2_API put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT WV2_API get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT WV2_API put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;
};

// One object for the two creation completions and the three page events of one Editor. Each
// of its five interface pointers answers QueryInterface for all five and for IUnknown.
// [editor thread: the runtime calls it from the editor thread's message loop]
struct WV2Handler final : ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                          ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                          ICoreWebView2WebMessageReceivedEventHandler,
                          ICoreWebView2NavigationStartingEventHandler,
                          ICoreWebView2NewWindowRequestedEventHandler {
  LONG reference_count;  // starts at 1
  Editor* editor;
  LPWSTR page_address;  // CoTaskMemAlloc copy of the path of "index.html"; null if that failed
  LPWSTR page_folder;   // the same without "\index.html": file addresses must stay inside it
  char message_buffer[1024];  // a converted page message up to 1024 bytes with its terminator

  WV2Handler(Editor* served, LPCWSTR page_path);
  ~WV2Handler();
  HRESULT WV2_API QueryInterface(REFIID iid, void** object) override;
  ULONG WV2_API AddRef() override;
  ULONG WV2_API Release() override;
  HRESULT WV2_API Invoke(HRESULT error_code, ICoreWebView2Environment* environment) override;
  HRESULT WV2_API Invoke(HRESULT error_code, ICoreWebView2Controller* controller) override;
  HRESULT WV2_API Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) override;
  HRESULT WV2_API Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) override;
  HRESULT WV2_API Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) override;

 private:
  // Settings, bounds, event registrations and the navigation to the page.
  bool set_up_web_view(ICoreWebView2Controller* controller, ICoreWebView2* web_view);
};

#endif  // _WIN32

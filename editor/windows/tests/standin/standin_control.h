// The test-only exports of the stand-in browser runtime (WebView2Loader.dll in the test
// tree). Tests find them with GetProcAddress on the module the editor loads, so both see one
// runtime. Everything the editor asks of the runtime is written to a log, one line per call;
// tests read the log back and drive page events through the inject functions, which post to
// the runtime's window on the editor thread, so events arrive from that thread's message loop
// as the real runtime's do.
#pragma once

#include <windows.h>

#include <cstdint>

// Failures a test can choose (bits of standin_configure's argument).
enum : uint32_t {
  STANDIN_NO_RUNTIME = 1u << 0,             // the export fails at once: no runtime installed
  STANDIN_ENVIRONMENT_FAILS = 1u << 1,      // the environment completion reports a failure
  STANDIN_CONTROLLER_CALL_FAILS = 1u << 2,  // CreateCoreWebView2Controller fails at once
  STANDIN_CONTROLLER_FAILS = 1u << 3,       // the controller completion reports a failure
  STANDIN_WEBVIEW_FAILS = 1u << 4,          // get_CoreWebView2 fails
  STANDIN_NO_SETTINGS6 = 1u << 5,           // a runtime without the sixth settings level
  STANDIN_NO_CONTROLLER4 = 1u << 6,         // a runtime without the fourth controller level
  STANDIN_SCRIPT_NOT_OK = 1u << 7,          // put_IsScriptEnabled answers S_FALSE
  STANDIN_QUIET_POSTS = 1u << 8,            // posts to the page are counted, not logged (benchmarks)
  STANDIN_NO_CONTROLLER2 = 1u << 9,         // a runtime with the first controller level only
};

// Kinds of injected page message.
enum : int32_t {
  STANDIN_MESSAGE_STRING = 0,  // postMessage("text")
  STANDIN_MESSAGE_JSON = 1,    // postMessage({...}): TryGetWebMessageAsString fails
};

extern "C" {
typedef void(WINAPI* StandinConfigureFn)(uint32_t failures);             // clears the log too
typedef uint32_t(WINAPI* StandinLogCopyFn)(char* out, uint32_t capacity);  // full length
typedef int32_t(WINAPI* StandinLogCountFn)(const char* needle);          // occurrences
typedef int32_t(WINAPI* StandinLiveObjectsFn)();                         // runtime objects alive
typedef int32_t(WINAPI* StandinInjectMessageFn)(int32_t view, const wchar_t* text, int32_t kind);
typedef int32_t(WINAPI* StandinInjectUriFn)(int32_t view, const wchar_t* uri);
typedef int32_t(WINAPI* StandinPostStrayFn)(int32_t view, UINT message);  // to the runtime's own window
typedef uint64_t(WINAPI* StandinPostCountFn)();  // PostWebMessageAsString calls since configure
}

// What the stand-in runtime client DLL (EmbeddedBrowserWebView.dll, the same stand-in built
// with STANDIN_CLIENT_DLL) was given by the editor's built-in loader, and which copy of it
// the loader chose.
constexpr size_t STANDIN_PATH_CAPACITY = 520;
struct StandinClientCall {
  uint32_t calls;                  // CreateWebViewEnvironmentWithOptionsInternal calls since load
  uint8_t check_running_instance;  // the last call's first argument, as a byte
  int32_t runtime_type;            // and its second
  wchar_t user_data_folder[STANDIN_PATH_CAPACITY];  // its third ("" for null)
  uint8_t options_answer;          // its options answered for ICoreWebView2EnvironmentOptions
  uint8_t handler_answers;         // its handler answered for the environment completed handler
  wchar_t module_path[STANDIN_PATH_CAPACITY];       // this copy's own file
};
extern "C" {
typedef void(WINAPI* StandinClientCallFn)(StandinClientCall* out);  // export "standin_client_call"
}

// The exports, found by name in the loaded stand-in.
struct StandinControl {
  StandinConfigureFn configure;
  StandinLogCopyFn log_copy;
  StandinLogCountFn log_count;
  StandinLiveObjectsFn live_objects;
  StandinInjectMessageFn inject_message;
  StandinInjectUriFn inject_navigation;   // a navigation-starting event
  StandinInjectUriFn inject_new_window;   // a new-window-requested event
  StandinPostStrayFn post_stray;
  StandinPostCountFn post_count;
};

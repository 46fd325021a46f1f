// What both package checks do once their editor is open in a Windows (Wine) whose registry
// names a stand-in browser runtime, as check_package.sh lays it out: the editor must have
// loaded the registered runtime's client DLL itself (the archive carries no WebView2Loader.dll),
// loaded the page from the unpacked bundle, and answered the page's request for every value.
// The check's thread is the host's UI thread: it serves its messages while it waits.
// [test code; host UI thread]
#pragma once

#include <cstring>

#if defined(_WIN32)

#include <windows.h>

#include <cstdint>
#include <string>

#include "editor/windows/tests/standin/standin_client.h"

namespace package_editor {

using standin_client::Runtime;

inline std::wstring widen(const std::string& utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
  wide.resize(units > 0 ? static_cast<size_t>(units - 1) : 0);
  return wide;
}

// The host's window, on this thread, which the editor opens in.
inline HWND host_window() {
  return CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 900, 800, nullptr, nullptr,
                         nullptr, nullptr);
}

// The client DLL the editor loaded, found by the registered copy's full path among the
// process's modules and never loaded here, so that a runtime the editor did not reach stays
// unfound: "" or why it was not there.
inline std::string loaded_runtime(Runtime* r, const std::string& dll) {
  r->module = GetModuleHandleW(widen(dll).c_str());
  if (!r->module) {
    const bool by_loader = GetModuleHandleW(L"WebView2Loader.dll") != nullptr;
    return "the editor did not load the registered runtime " + dll +
           (by_loader ? " (it used a WebView2Loader.dll)" : "");
  }
  const bool controls = standin_client::find(r->module, "standin_log_copy", &r->c.log_copy) &&
                        standin_client::find(r->module, "standin_log_count", &r->c.log_count) &&
                        standin_client::find(r->module, "standin_inject_message", &r->c.inject_message);
  return controls ? "" : dll + " is no stand-in runtime: it lacks the test controls";
}

// "" when web view 0 navigated to page (the page file's full path, where the check expects
// the unpacked bundle's page) and the page's "g", which it sends once it has loaded, brought
// all parameter_count values, parameter 0's among them; otherwise why not, with the
// runtime's log.
inline std::string page_gets_every_value(const Runtime& r, const std::string& page, int32_t parameter_count) {
  if (r.count("Navigate ") != 1 || r.count("Navigate " + page + "\n") != 1)
    return "the editor did not navigate to " + page + " alone:\n" + r.log();
  // The view may have sent the values already when it opened: only what follows counts.
  const int32_t before = r.count("post 0 s ");
  const int32_t first_before = r.count("post 0 s 00000000 ");
  if (!r.c.inject_message(0, L"g", STANDIN_MESSAGE_STRING)) return "the runtime holds no web view to send \"g\" to";
  const bool answered = standin_client::pump_until([&] { return r.count("post 0 s ") >= before + parameter_count; });
  if (!answered || r.count("post 0 s 00000000 ") <= first_before)
    return "the page's \"g\" did not bring every value:\n" + r.log();
  return "";
}

// Whether the editor, closed, let the runtime go: nothing of it may outlive the editor.
inline bool released(const std::string& dll) { return GetModuleHandleW(widen(dll).c_str()) == nullptr; }

}  // namespace package_editor

#endif  // _WIN32

namespace package_editor {

// The editor check opens Windows windows: elsewhere --editor is no argument.
#if defined(_WIN32)
constexpr bool kEditorCheck = true;
#else
constexpr bool kEditorCheck = false;
#endif

// The runtime client DLL after --editor, "" without it, or null for arguments that are
// neither: what both checks' command lines take after the plug-in's path.
inline const char* editor_argument(int argc, char** argv) {
  if (kEditorCheck && argc == 4 && std::strcmp(argv[2], "--editor") == 0) return argv[3];
  return argc == 2 ? "" : nullptr;
}

}  // namespace package_editor

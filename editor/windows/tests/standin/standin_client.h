// What the adapters' editor tests share to drive the stand-in browser runtime from a host of
// their own: load it from the installed bundle, read its log, inject page messages, serve the
// host thread's messages while waiting, and spell page values the way the page protocol does.
// The test thread is the host's UI thread. [test code; host UI thread]
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "editor/windows/tests/standin/standin_control.h"

namespace standin_client {

// A path of the build (Unix) as Windows programs under Wine see it: on drive Z:.
inline std::string windows_path(const char* unix_path) {
  std::string p = std::string("Z:") + unix_path;
  for (char& ch : p) ch = ch == '/' ? '\\' : ch;
  return p;
}

template <typename Fn>
bool find(HMODULE m, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
  return *out != nullptr;
}

// Serves this thread's messages until done() or about timeout_ms.
template <typename Done>
bool pump_until(Done done, DWORD timeout_ms = 20000) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeout_ms) return false;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

// The stand-in's controls, from the loader module the editor loads.
struct Runtime {
  HMODULE module = nullptr;
  StandinControl c = {};
  // folder is UTF-8: the module is loaded from its wide form.
  bool load(const std::string& folder) {
    const std::string path = folder + "\\WebView2Loader.dll";
    std::wstring wide(path.size() + 1, L'\0');
    wide.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, &wide[0], static_cast<int>(wide.size()))));
    module = LoadLibraryW(wide.c_str());
    return module && find(module, "standin_configure", &c.configure) && find(module, "standin_log_copy", &c.log_copy) &&
           find(module, "standin_log_count", &c.log_count) && find(module, "standin_inject_message", &c.inject_message);
  }
  std::string log() const {
    const uint32_t n = c.log_copy(nullptr, 0);
    std::string s(n + 1, '\0');
    c.log_copy(&s[0], n + 1);
    s.resize(n);
    return s;
  }
  int32_t count(const std::string& needle) const { return c.log_count(needle.c_str()); }
  // Injects a page message into web view slot; true once it was handled.
  bool send(int32_t slot, const std::string& text) {
    const int32_t handled = count("message result");
    std::wstring wide(text.begin(), text.end());
    if (!c.inject_message(slot, wide.c_str(), STANDIN_MESSAGE_STRING)) return false;
    return pump_until([&] { return count("message result") > handled; });
  }
};

inline uint32_t bits(float f) {
  uint32_t b;
  memcpy(&b, &f, 4);
  return b;
}

// The last value the page was sent for index in web view slot, or NaN.
inline float last_posted(const std::string& log, int32_t slot, uint32_t index) {
  char head[40];
  snprintf(head, sizeof head, "post %d s %08x ", slot, index);
  const size_t at = log.rfind(head);
  if (at == std::string::npos) return std::numeric_limits<float>::quiet_NaN();
  const uint32_t b = static_cast<uint32_t>(strtoul(log.c_str() + at + strlen(head), nullptr, 16));
  float f;
  memcpy(&f, &b, 4);
  return f;
}

// A page message or a page post: "<kind> %08x %08x".
inline std::string value_text(char kind, uint32_t index, float value) {
  char s[40];
  snprintf(s, sizeof s, "%c %08x %08x", kind, index, bits(value));
  return s;
}

}  // namespace standin_client

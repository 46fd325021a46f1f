// The fixture of the editor tests that open windows: the stand-in loaded and reset, a host
// window owned by the test thread, an adapter, and helpers to open an editor and wait on the
// stand-in's log.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "editor/windows/tests/harness.h"

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin_load(&standin));
    standin.control.configure(0);
    adapter.loader_dir = standin_folder();
    adapter.resources_dir = std::string(YAWPA_EMPTY_DIR) + "/test page";
    if (adapter.resources_dir[0] == '/') adapter.resources_dir = "Z:" + adapter.resources_dir;
    for (char& c : adapter.resources_dir)
      if (c == '/') c = '\\';
    host = host_window_create();
    ASSERT_NE(nullptr, host);
    callbacks = adapter_callbacks(&adapter);
    census_warm_up();
  }

  void TearDown() override {
    if (host != nullptr && IsWindow(host)) DestroyWindow(host);
    // The editor gave its reference back: ours is the last, and then the module is gone.
    standin_unload(&standin);
    EXPECT_EQ(nullptr, GetModuleHandleA("WebView2Loader.dll")) << "the editor kept the loader module";
  }

  Editor* open(uint8_t is_child = 1, const EditorMessageHandler* handler = nullptr) {
    Editor* editor = editor_create(is_child, is_child ? host : nullptr, &callbacks, handler, 700, 677, 36);
    adapter.editor = editor;
    return editor;
  }

  int count(const std::string& needle) const { return standin.control.log_count(needle.c_str()); }
  std::string log() const { return standin_log(standin); }

  // Pumps until the log holds needle at least times times.
  bool wait_log(const std::string& needle, int times = 1) {
    return pump_until([&] { return count(needle) >= times; });
  }

  // Page message to the first (or given) editor's page.
  void page(const wchar_t* text, int32_t view = 0) {
    ASSERT_EQ(1, standin.control.inject_message(view, text, STANDIN_MESSAGE_STRING));
  }

  Standin standin{};
  Adapter adapter;
  EditorCallbacks callbacks{};
  HWND host = nullptr;
};

// The value at the end of a line of the log that starts with prefix, or "".
inline std::string log_value(const std::string& log, const std::string& prefix) {
  size_t at = log.find(prefix);
  if (at == std::string::npos) return "";
  size_t end = log.find('\n', at);
  return log.substr(at + prefix.size(), end - at - prefix.size());
}

inline std::wstring widen(const std::string& text) {
  int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(size_t(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], units);
  out.resize(wcslen(out.c_str()));
  return out;
}

// High-DPI screens: the editor thread alone is per-monitor aware, and the page keeps its
// layout in CSS pixels at every scale, the host's or its window's. What the page lays out is
// read from the stand-in's "viewport" lines: the controller's raw-pixel bounds over its
// rasterization scale, as the runtime computes window.innerWidth and innerHeight.
#include <cmath>
#include <limits>
#include <string>

#include "editor/windows/tests/editor_fixture.h"

namespace {

// The awareness functions are looked up as the editor does: the test must run where they
// are missing too, and then it has nothing to check.
typedef HANDLE(WINAPI* GetThreadContextFn)();
typedef HANDLE(WINAPI* GetWindowContextFn)(HWND);
typedef int(WINAPI* AwarenessFn)(HANDLE);
typedef HANDLE(WINAPI* SetThreadContextFn)(HANDLE);
typedef BOOL(WINAPI* SetProcessContextFn)(HANDLE);
constexpr int AWARENESS_PER_MONITOR = 2;  // DPI_AWARENESS_PER_MONITOR_AWARE
const HANDLE CONTEXT_UNAWARE = reinterpret_cast<HANDLE>(intptr_t(-1));

struct Awareness {
  GetThreadContextFn of_thread;
  GetWindowContextFn of_window;
  AwarenessFn from_context;
  SetThreadContextFn set_thread;
  SetProcessContextFn set_process;
};

Awareness awareness_functions() {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(user32, name)); };
  return {reinterpret_cast<GetThreadContextFn>(find("GetThreadDpiAwarenessContext")),
          reinterpret_cast<GetWindowContextFn>(find("GetWindowDpiAwarenessContext")),
          reinterpret_cast<AwarenessFn>(find("GetAwarenessFromDpiAwarenessContext")),
          reinterpret_cast<SetThreadContextFn>(find("SetThreadDpiAwarenessContext")),
          reinterpret_cast<SetProcessContextFn>(find("SetProcessDpiAwarenessContext"))};
}

// The awareness a new thread of this process starts with: the process's own.
int new_thread_awareness(const Awareness& a) {
  int seen = -1;
  struct Args {
    const Awareness* a;
    int* seen;
  } args{&a, &seen};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        Args* in = static_cast<Args*>(p);
        *in->seen = in->a->from_context(in->a->of_thread());
        return 0;
      },
      &args, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return seen;
}

std::string last_line_with(const std::string& log, const std::string& head) {
  const size_t at = log.rfind(head);
  if (at == std::string::npos) return "";
  return log.substr(at, log.find('\n', at) - at);
}

TEST_F(EditorTest, OnlyTheEditorThreadIsPerMonitorAware) {
  Watchdog dog(60, "awareness");
  const Awareness a = awareness_functions();
  if (a.of_thread == nullptr || a.of_window == nullptr || a.from_context == nullptr || a.set_thread == nullptr ||
      a.set_process == nullptr)
    GTEST_SKIP() << "this Windows has no per-thread DPI awareness";
  // A host as most are: not aware of DPI, so that a change of its thread shows. The process
  // is made unaware too where that is still possible (a test program without a manifest on
  // Windows). Under Wine 8 the test program is per-monitor aware already and refuses the
  // change, so there the editor window's awareness below would hold without the editor's own
  // setting, and only the two checks of what must stay unchanged bite.
  a.set_process(CONTEXT_UNAWARE);
  const HANDLE host_context = a.set_thread(CONTEXT_UNAWARE);
  const int host_before = a.from_context(a.of_thread());
  const int process_before = new_thread_awareness(a);
  ASSERT_NE(AWARENESS_PER_MONITOR, host_before) << "the host thread stayed per-monitor aware";
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  HWND window = static_cast<HWND>(editor_web_window(editor));
  EXPECT_EQ(AWARENESS_PER_MONITOR, a.from_context(a.of_window(window)));
  EXPECT_EQ(host_before, a.from_context(a.of_thread())) << "the host thread's awareness changed";
  EXPECT_EQ(process_before, new_thread_awareness(a)) << "the process's awareness changed";
  editor_destroy(editor);
  EXPECT_EQ(host_before, a.from_context(a.of_thread()));
  if (host_context != nullptr) a.set_thread(host_context);
}

// At each scale the host gives, sized to 700 by 677 CSS pixels in device pixels, the page
// lays out at 700 by 677; the runtime no longer follows the monitor on its own.
TEST_F(EditorTest, ThePageKeepsItsCssSizeAtTheHostsScale) {
  Watchdog dog(60, "host scale");
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  // Wine's screen is 96 dpi: until the host speaks, the window's own scale is 1.
  EXPECT_EQ(1, count("put_RasterizationScale 1.000")) << log();
  EXPECT_LE(1, count("put_ShouldDetectMonitorScaleChanges 0")) << log();
  EXPECT_EQ(0, count("put_ShouldDetectMonitorScaleChanges 1"));
  EXPECT_EQ("viewport 700 677", last_line_with(log(), "viewport ")) << log();
  const struct {
    double scale;
    const char* told;
  } cases[] = {{1.5, "put_RasterizationScale 1.500"}, {2, "put_RasterizationScale 2.000"},
               {1, "put_RasterizationScale 1.000"}};
  for (const auto& c : cases) {
    const int before = count(c.told);
    editor_set_scale(editor, c.scale);
    ASSERT_TRUE(wait_log(c.told, before + 1)) << c.scale << "\n" << log();
    editor_set_size(editor, int32_t(std::lround(700 * c.scale)), int32_t(std::lround(677 * c.scale)));
    ASSERT_TRUE(pump_until([&] { return last_line_with(log(), "viewport ") == "viewport 700 677"; }))
        << c.scale << "\n" << log();
  }
  editor_destroy(editor);
}

// A scale that is not finite or outside 0.5..4 never reaches the runtime: the good one sent
// after them is the only one it is told (messages to the editor keep their order).
TEST_F(EditorTest, AScaleOutOfRangeIsIgnored) {
  Watchdog dog(60, "bad scale");
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  const int told = count("put_RasterizationScale ");
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, 0.49,
                     4.01, 10.0, -1.5})
    editor_set_scale(editor, bad);
  editor_set_scale(editor, 1.25);
  ASSERT_TRUE(wait_log("put_RasterizationScale 1.250")) << log();
  EXPECT_EQ(told + 1, count("put_RasterizationScale ")) << log();
  editor_set_scale(nullptr, 1.5);  // no editor: nothing
  editor_destroy(editor);
}

// Without the host's scale the page follows its window's screen (WM_DPICHANGED of a top-level
// window, the child's notice after its parent's); once the host gives one, the host's wins.
TEST_F(EditorTest, TheWindowsDpiCountsUntilTheHostGivesAScale) {
  Watchdog dog(60, "window dpi");
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  HWND window = static_cast<HWND>(editor_web_window(editor));
  RECT suggested = {0, 0, 1050, 1016};
  SendMessageW(window, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(1, count("put_RasterizationScale 1.500")) << log();
  int32_t width = 0, height = 0;
  ASSERT_TRUE(editor_get_size(editor, &width, &height));
  EXPECT_EQ(700, width) << "in the host's window the host sizes the editor";
  // The child's notice reads the window's own DPI again (96 under Wine).
  SendMessageW(window, 0x02E3 /* WM_DPICHANGED_AFTERPARENT */, 0, 0);
  EXPECT_EQ(2, count("put_RasterizationScale 1.000")) << log();

  editor_set_scale(editor, 1.25);
  ASSERT_TRUE(wait_log("put_RasterizationScale 1.250")) << log();
  const int told = count("put_RasterizationScale ");
  SendMessageW(window, 0x02E0, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
  SendMessageW(window, 0x02E3, 0, 0);
  EXPECT_EQ(told, count("put_RasterizationScale ")) << log();
  editor_destroy(editor);
}

}  // namespace

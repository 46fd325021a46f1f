// Opening and closing the editor: every failure leaves nothing behind, success attaches a
// visible, sized, configured browser control, and teardown removes everything again, also
// when the parent window died first. The parent window belongs to the test thread, as in
// every host, so waits that do not serve sent messages would hang (the watchdog fails them).
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/windows/tests/editor_fixture.h"

namespace {

struct FailureCase {
  const char* name;
  const char* loader_dir;     // null: the stand-in's folder
  const char* resources_dir;  // null: the test page's folder
  uint32_t failures;
  bool thread_started;        // the editor thread ran (its window class is known from the log)
};

const FailureCase kFailures[] = {
    {"no loader in the folder, no runtime installed", YAWPA_EMPTY_DIR, nullptr, 0, false},
    {"loader without its export, no runtime installed", YAWPA_NO_EXPORT_DIR, nullptr, 0, false},
    {"resources folder not UTF-8", nullptr, "C:\\bad\xff\xfe", 0, false},
    {"no runtime", nullptr, nullptr, STANDIN_NO_RUNTIME, true},
    {"environment fails", nullptr, nullptr, STANDIN_ENVIRONMENT_FAILS, true},
    {"controller call fails", nullptr, nullptr, STANDIN_CONTROLLER_CALL_FAILS, true},
    {"controller fails", nullptr, nullptr, STANDIN_CONTROLLER_FAILS, true},
    {"no web view", nullptr, nullptr, STANDIN_WEBVIEW_FAILS, true},
    {"scripts cannot be enabled", nullptr, nullptr, STANDIN_SCRIPT_NOT_OK, true},
};

std::string windows_dir(const char* path) {
  std::string out = path[0] == '/' ? std::string("Z:") + path : path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// The page's background colour as its style sheet sets it ("--bg: #121418;"), as lower-case
// hex digits, or "" when the sheet says otherwise.
std::string page_background() {
  std::ifstream sheet(windows_dir(YAWPA_PAGE_CSS));
  std::stringstream text;
  text << sheet.rdbuf();
  const std::string css = text.str(), key = "--bg: #";
  const size_t at = css.find(key);
  return at == std::string::npos ? "" : css.substr(at + key.size(), 6);
}

// The census can see what it is asked to: a handle, a window and a thread more are counted.
TEST_F(EditorTest, TheCensusCountsHandlesWindowsAndThreads) {
  Census before = census_take(host);
  ASSERT_GT(before.handles, 0);
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(
      nullptr, 0, [](void* event) -> DWORD { return WaitForSingleObject(event, INFINITE); }, stop, 0, nullptr);
  HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 1, 1, host, nullptr, nullptr, nullptr);
  Census during = census_take(host);
  EXPECT_EQ(before.handles + 3, during.handles);
  EXPECT_EQ(before.threads + 1, during.threads);
  EXPECT_EQ(before.windows + 1, during.windows);
  DestroyWindow(child);
  SetEvent(stop);
  WaitForSingleObject(thread, INFINITE);
  for (HANDLE h : {semaphore, stop, thread}) CloseHandle(h);
  Census after = census_settle(before, host);
  EXPECT_EQ(before.handles, after.handles);
}

TEST_F(EditorTest, EveryStartupFailureReturnsNullAndLeavesNothingBehind) {
  Watchdog dog(60, "start-up failures");
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    standin.control.configure(c.failures);
    adapter.loader_dir = c.loader_dir != nullptr ? windows_dir(c.loader_dir) : standin_folder();
    std::string saved_resources = adapter.resources_dir;
    if (c.resources_dir != nullptr) adapter.resources_dir = c.resources_dir;
    Census before = census_take(host);
    allocations_reset();

    Editor* editor = open();
    Census after = census_settle(before, host);
    long live = allocations_live();  // read before a failed expectation allocates its message

    EXPECT_EQ(nullptr, editor);
    EXPECT_EQ(before.windows, after.windows);
    EXPECT_EQ(before.threads, after.threads);
    EXPECT_EQ(before.temp_entries, after.temp_entries) << "reserved file or data folder left";
    EXPECT_EQ(before.handles, after.handles) << "semaphore, thread or other handle left";
    EXPECT_EQ(0, live);
    EXPECT_EQ(0, standin.control.live_objects());
    std::string text = log();
    std::string web_class = log_value(text, "thread window ");
    EXPECT_EQ(c.thread_started, !web_class.empty()) << text;
    if (!web_class.empty()) {
      WNDCLASSA found;
      EXPECT_FALSE(GetClassInfoA(nullptr, web_class.c_str(), &found)) << web_class;
      std::string relay_class = "d" + web_class.substr(1);  // both embed the Editor's address
      EXPECT_FALSE(GetClassInfoA(nullptr, relay_class.c_str(), &found)) << relay_class;
      std::string folder = log_value(text, " data ");
      EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(widen(folder).c_str())) << folder;
    }
    adapter.resources_dir = saved_resources;
  }
}

const char* const kSettingsOff[] = {
    "setting AreDefaultContextMenusEnabled 0", "setting AreDevToolsEnabled 0",
    "setting IsStatusBarEnabled 0",            "setting IsZoomControlEnabled 0",
    "setting AreDefaultScriptDialogsEnabled 0", "setting AreBrowserAcceleratorKeysEnabled 0",
    "setting IsPasswordAutosaveEnabled 0",     "setting IsGeneralAutofillEnabled 0",
    "setting IsPinchZoomEnabled 0",            "setting IsSwipeNavigationEnabled 0",
    "setting AllowExternalDrop 0",             "setting IsScriptEnabled 1",
    "setting AreHostObjectsAllowed 1",
};

TEST_F(EditorTest, OpensAttachedVisibleSizedAndConfiguredThenRemovesEverything) {
  Watchdog dog(60, "open and close");
  Census before = census_take(host);
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  HWND window = static_cast<HWND>(editor_web_window(editor));
  EXPECT_EQ(window, *reinterpret_cast<HWND*>(editor)) << "web_window is the first member";
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(host, GetAncestor(window, GA_PARENT));
  EXPECT_EQ(0, GetWindowLongPtrA(window, GWL_STYLE) & (WS_CAPTION | WS_THICKFRAME));

  std::string text = log();
  // The control follows every change of the client rectangle; once attached it is 700 by 677.
  size_t last_bounds = text.rfind("put_Bounds ");
  ASSERT_NE(std::string::npos, last_bounds) << text;
  EXPECT_EQ("0 0 700 677", log_value(text.substr(last_bounds), "put_Bounds ")) << text;
  EXPECT_EQ(1, count("put_IsVisible 1"));
  for (const char* setting : kSettingsOff) EXPECT_EQ(1, count(setting)) << setting;
  // Until the page draws, the control shows the page's own background, opaque.
  ASSERT_EQ(6u, page_background().size());
  EXPECT_EQ("ff" + page_background(), log_value(text, "put_DefaultBackgroundColor ")) << text;
  EXPECT_LT(text.find("put_DefaultBackgroundColor "), text.find("Navigate ")) << "painted before the page loads";
  EXPECT_EQ("--allow-file-access-from-files version 131.0.2903.40", log_value(text, "option arguments "));
  EXPECT_EQ("(null)", log_value(text, "environment browser ").substr(0, 6)) << "the installed runtime";
  EXPECT_EQ(adapter.resources_dir + "\\index.html", log_value(text, "Navigate "));
  // The page itself is a file inside its folder: its navigation goes ahead.
  ASSERT_TRUE(wait_log("navigation file:///")) << log();
  EXPECT_EQ(0, count(" cancel 1"));

  // The data folder exists while the editor is open; the reserved file of its name is gone.
  std::string folder = log_value(text, " data ");
  ASSERT_NE(std::string::npos, folder.find("\\vin")) << folder;
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(widen(folder).c_str()));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(widen(folder + ".tmp").c_str()));

  editor_destroy(editor);
  EXPECT_EQ(1, count("Close"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(widen(folder).c_str())) << "data folder left";
  Census after = census_settle(before, host);
  EXPECT_EQ(before.windows, after.windows);
  EXPECT_EQ(before.threads, after.threads);
  EXPECT_EQ(before.temp_entries, after.temp_entries);
  EXPECT_EQ(before.handles, after.handles);
  EXPECT_EQ(0, standin.control.live_objects()) << "a reference to a runtime object was not released";

  // Everything the editor allocates it frees (nothing of the test allocates in between).
  allocations_reset();
  editor = open();
  bool opened = editor != nullptr;
  editor_destroy(editor);
  long live = allocations_live();
  EXPECT_TRUE(opened);
  EXPECT_EQ(0, live);
}

TEST_F(EditorTest, ARuntimeWithoutTheNewestLevelsStillOpens) {
  Watchdog dog(60, "optional levels");
  struct {
    uint32_t failure;
    const char* missing;
  } cases[] = {{STANDIN_NO_SETTINGS6, "setting IsSwipeNavigationEnabled"},
               {STANDIN_NO_CONTROLLER4, "setting AllowExternalDrop"},
               {STANDIN_NO_CONTROLLER2, "put_DefaultBackgroundColor"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    standin.control.configure(c.failure);
    Editor* editor = open();
    ASSERT_NE(nullptr, editor) << log();
    EXPECT_EQ(0, count(c.missing));
    EXPECT_EQ(1, count("setting IsPinchZoomEnabled 0"));
    EXPECT_EQ(1, count("setting IsScriptEnabled 1"));
    editor_destroy(editor);
  }
}

TEST_F(EditorTest, SizingTheWindowResizesTheBrowserControlAndFocusReachesIt) {
  Watchdog dog(60, "resize");
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  HWND window = static_cast<HWND>(editor_web_window(editor));
  ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_EQ(1, count("put_Bounds 0 0 400 300")) << log();
  SetFocus(window);
  EXPECT_TRUE(wait_log("MoveFocus 0")) << log();
  editor_destroy(editor);
}

TEST_F(EditorTest, TopLevelModeHasAFrameAndNoParent) {
  Watchdog dog(60, "top-level");
  Census before = census_take(host);
  Editor* editor = open(0);
  ASSERT_NE(nullptr, editor) << log();
  HWND window = static_cast<HWND>(editor_web_window(editor));
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(nullptr, GetParent(window));
  EXPECT_EQ(LONG_PTR(WS_CAPTION), GetWindowLongPtrA(window, GWL_STYLE) & WS_CAPTION);
  editor_destroy(editor);
  Census after = census_settle(before, host);
  EXPECT_EQ(before.windows, after.windows);
  EXPECT_EQ(before.threads, after.threads);
}

TEST_F(EditorTest, TwoEditorsHaveTheirOwnClassesFoldersAndPages) {
  Watchdog dog(60, "two editors");
  Editor* first = open();
  Editor* second = open();
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  std::string text = log();
  size_t at = text.find(" data ");
  size_t again = text.find(" data ", at + 1);
  ASSERT_NE(std::string::npos, again);
  EXPECT_NE(log_value(text.substr(0, again), " data "), log_value(text.substr(again), " data "));
  char first_class[64], second_class[64];
  GetClassNameA(static_cast<HWND>(editor_web_window(first)), first_class, sizeof first_class);
  GetClassNameA(static_cast<HWND>(editor_web_window(second)), second_class, sizeof second_class);
  EXPECT_STRNE(first_class, second_class);

  editor_set_value(first, 1, 1.0f);
  editor_set_value(second, 2, 2.0f);
  EXPECT_EQ(1, count("post 0 s 00000001 3f800000"));
  EXPECT_EQ(1, count("post 1 s 00000002 40000000"));
  editor_destroy(first);
  editor_set_value(second, 3, 3.0f);  // the other one is unaffected
  EXPECT_EQ(1, count("post 1 s 00000003 40400000"));
  editor_destroy(second);
  EXPECT_EQ(2, count("Close"));
}

// The window dies with its parent; the editor thread then ends on its own. editor_destroy
// must neither block nor leak the Editor, its semaphores and its relay window.
TEST_F(EditorTest, DestroyAfterTheParentDiedReturnsAndFreesEverything) {
  Watchdog dog(60, "destroy after parent");
  Census before = census_take(host);
  std::function<bool()> window_gone;
  allocations_reset();
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  HWND window = static_cast<HWND>(editor_web_window(editor));
  window_gone = [&] { return !IsWindow(window) && standin.control.log_count("Close") == 1; };
  DestroyWindow(host);
  bool gone = pump_until(window_gone);
  editor_destroy(editor);
  long live = allocations_live();
  ASSERT_TRUE(gone);
  Census after = census_settle(before, nullptr, false);  // the host window is gone too
  EXPECT_EQ(before.threads, after.threads);
  EXPECT_EQ(before.handles, after.handles) << "semaphores or thread handle left";
  EXPECT_EQ(before.temp_entries, after.temp_entries);
  EXPECT_EQ(0, live) << "the Editor or its buffers leaked";
  host = nullptr;
}

}  // namespace

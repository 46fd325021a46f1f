// Keys the page leaves to the host: a "k" message from the page becomes the key message the
// host's frame (the top-level window of the window the editor was given) would have got, with
// its key data; texts that are no key reach no window.
#include <vector>

#include "editor/windows/tests/editor_fixture.h"

namespace {

struct KeySeen {
  HWND window;
  UINT message;
  WPARAM wparam;
  uint32_t data;
};
std::vector<KeySeen> g_seen;

LRESULT CALLBACK recording_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The characters that the loop's TranslateMessage makes of them are not what is looked at.
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
    g_seen.push_back({window, message, wparam, uint32_t(lparam)});
  return DefWindowProcW(window, message, wparam, lparam);
}

// A host's frame with a child window in it, as hosts give plug-ins a window inside their own.
struct Frame {
  HWND root = nullptr;
  HWND child = nullptr;
};

Frame frame_create() {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = recording_proc;
  window_class.lpszClassName = L"YawpaKeyFrame";
  RegisterClassW(&window_class);
  Frame f;
  f.root = CreateWindowExW(0, L"YawpaKeyFrame", L"frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           800, 760, nullptr, nullptr, nullptr, nullptr);
  f.child = CreateWindowExW(0, L"YawpaKeyFrame", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 10, 10, 700, 677,
                            f.root, nullptr, nullptr, nullptr);
  return f;
}

TEST_F(EditorTest, KeysThePageLeavesReachTheHostsFrameAsItsKeyMessages) {
  Watchdog dog(60, "keys");
  g_seen.clear();
  Frame f = frame_create();
  ASSERT_NE(nullptr, f.child);
  Editor* editor = editor_create(1, f.child, &callbacks, nullptr, 700, 677, 36);
  ASSERT_NE(nullptr, editor) << log();
  // What a page cannot have sent goes nowhere; each is followed by the space bar, whose
  // messages come in the order posted.
  page(L"k d 20 0 Space ");
  page(L"k d 00 0 Space");
  page(L"k d 20 0 Space");
  page(L"k r 20 0 Space");
  page(L"k u 20 0 Space");
  page(L"k d 46 4 KeyF");        // Alt+F: a menu's key
  page(L"k d 26 0 ArrowUp");     // an extended key
  page(L"k d 26 0 Numpad8");     // the same virtual key from the keypad
  page(L"k u 12 0 AltLeft");
  ASSERT_TRUE(pump_until([&] { return g_seen.size() >= 7; })) << g_seen.size();
  pump_until([] { return false; }, 200);  // nothing more comes
  const uint32_t space = 0x39u << 16 | 1;
  const uint32_t f_key = 0x21u << 16 | 1, up_key = 0x48u << 16 | 1, alt = 0x38u << 16 | 1;
  const KeySeen expected[] = {
      {f.root, WM_KEYDOWN, VK_SPACE, space},
      {f.root, WM_KEYDOWN, VK_SPACE, space | 1u << 30},
      {f.root, WM_KEYUP, VK_SPACE, space | 3u << 30},
      {f.root, WM_SYSKEYDOWN, 'F', f_key | 1u << 29},
      {f.root, WM_KEYDOWN, VK_UP, up_key | 1u << 24},
      {f.root, WM_KEYDOWN, VK_UP, up_key},
      {f.root, WM_SYSKEYUP, VK_MENU, alt | 3u << 30},
  };
  ASSERT_EQ(sizeof expected / sizeof expected[0], g_seen.size());
  for (size_t i = 0; i < g_seen.size(); ++i) {
    EXPECT_EQ(expected[i].window, g_seen[i].window) << i << ": to the frame, not the window given to the editor";
    EXPECT_EQ(expected[i].message, g_seen[i].message) << i;
    EXPECT_EQ(expected[i].wparam, g_seen[i].wparam) << i;
    EXPECT_EQ(expected[i].data, g_seen[i].data) << i << std::hex << " got " << g_seen[i].data;
  }
  editor_destroy(editor);
  DestroyWindow(f.root);
}

// An editor in a window of its own has no host frame: keys go nowhere, and the editor goes on.
TEST_F(EditorTest, AnEditorOfItsOwnWindowHandsKeysToNobody) {
  Watchdog dog(60, "own window keys");
  g_seen.clear();
  Editor* editor = open(0);
  ASSERT_NE(nullptr, editor) << log();
  page(L"k d 20 0 Space");
  page(L"g");
  ASSERT_TRUE(wait_log("post 0 s 00000023 "));
  pump_until([] { return false; }, 200);
  EXPECT_TRUE(g_seen.empty());
  editor_destroy(editor);
}

}  // namespace

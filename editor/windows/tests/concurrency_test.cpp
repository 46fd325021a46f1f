// Requests crossing between the host and the editor thread: the host pushes values while the
// page drags, the adapter answers from inside its callbacks and resizes the editor in the
// middle of a gesture, the runtime's own windows receive messages in the editor's number
// range, and the editor is destroyed in the middle of a gesture. Nothing may deadlock: each
// test runs under a watchdog that fails the run instead of hanging.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "editor/windows/editor_internal.h"
#include "editor/windows/tests/editor_fixture.h"

namespace {

constexpr int kCrossings = 10000;

TEST_F(EditorTest, HostPushesCrossingPageGesturesNeverDeadlockAndLoseNothing) {
  Watchdog dog(150, "crossing requests");
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  std::atomic<int> echoes{0};
  adapter.inside_callback = [&](AdapterCall call) {
    // Every tenth edit is echoed back like a VST3 host does, through the pending hand-over.
    if (call.kind == 's' && call.bits % 10 == 0) {
      editor_set_value(adapter.editor, 6, float_of(call.bits));
      echoes.fetch_add(1);
    }
  };
  std::atomic<bool> feeding{true};
  std::thread page_thread([&] {
    for (uint32_t i = 0; i < uint32_t(kCrossings); ++i) {
      // Keep the runtime's queue short: at most 256 page messages ahead of the adapter.
      while (i > adapter.call_count.load() + 256) Sleep(0);
      wchar_t text[40];
      swprintf(text, 40, L"s 5 %x", i);
      standin.control.inject_message(0, text, STANDIN_MESSAGE_STRING);
    }
    feeding = false;
  });
  int pushes = 0;
  while (feeding || adapter.call_count.load() < size_t(kCrossings) || pushes < kCrossings) {
    editor_set_value(editor, 3, float(pushes++));
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  page_thread.join();

  std::vector<AdapterCall> calls = adapter_calls(&adapter);
  ASSERT_EQ(size_t(kCrossings), calls.size());
  for (uint32_t i = 0; i < calls.size(); ++i) {
    ASSERT_EQ(i, calls[i].bits) << "gesture messages reach the adapter in the page's order";
    ASSERT_EQ(GetCurrentThreadId(), calls[i].thread);
  }
  EXPECT_EQ(pushes, count("post 0 s 00000003 "));
  EXPECT_EQ(echoes.load(), count("post 0 s 00000006 "));
  EXPECT_EQ(kCrossings / 10, echoes.load());
  editor_destroy(editor);
}

// A host resizes the editor from its UI thread, also while the editor thread waits for an
// adapter callback to return: the editor thread must serve the resize while it waits.
TEST_F(EditorTest, AResizeInsideAGestureCallbackIsServed) {
  Watchdog dog(60, "resize inside a callback");
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  HWND window = static_cast<HWND>(editor_web_window(editor));
  adapter.inside_callback = [&](AdapterCall call) {
    if (call.kind == 's') SetWindowPos(window, nullptr, 0, 0, 500 + int(call.bits), 400, SWP_NOMOVE | SWP_NOZORDER);
  };
  page(L"b 1 0");
  page(L"s 1 1");
  page(L"s 1 2");
  page(L"e 1 2");
  ASSERT_TRUE(pump_until([&] { return adapter_calls(&adapter).size() == 4; }));
  EXPECT_EQ(1, count("put_Bounds 0 0 501 400"));
  EXPECT_EQ(1, count("put_Bounds 0 0 502 400"));
  editor_destroy(editor);
}

// The runtime keeps windows of its own on the editor thread; their messages may use the
// editor's numbers and are theirs, not requests.
TEST_F(EditorTest, MessagesOfTheRuntimesWindowsAreNotTakenForRequests) {
  Watchdog dog(60, "stray messages");
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  for (UINT message = EDITOR_MSG_READY; message <= EDITOR_MSG_REMOTE; ++message)
    ASSERT_EQ(1, standin.control.post_stray(0, message));
  ASSERT_TRUE(wait_log("stray 8007 received")) << log();
  EXPECT_EQ(8, count(" received"));
  EXPECT_EQ(0, count("Close")) << "a stray message was read as a destroy request";
  editor_set_value(editor, 2, 1.0f);
  EXPECT_EQ(1, count("post 0 s 00000002 3f800000"));
  editor_destroy(editor);
  EXPECT_EQ(1, count("Close"));
}

TEST_F(EditorTest, DestroyInTheMiddleOfAGestureCompletes) {
  Watchdog dog(60, "destroy mid-gesture");
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    standin.control.configure(0);
    Census before = census_take(host);
    Editor* editor = open();
    ASSERT_NE(nullptr, editor) << log();
    page(L"b 5 0");
    for (int i = 1; i < 300; ++i) {
      wchar_t text[40];
      swprintf(text, 40, L"s 5 %x", i);
      page(text);
    }
    size_t wanted = size_t(1 + round * 20);
    ASSERT_TRUE(pump_until([&] { return adapter_calls(&adapter).size() >= wanted; }));
    editor_destroy(editor);  // the rest of the gesture is dropped
    Census after = census_settle(before, host);
    EXPECT_EQ(before.threads, after.threads);
    EXPECT_EQ(before.windows, after.windows);
    EXPECT_EQ(before.handles, after.handles);
    EXPECT_EQ(before.temp_entries, after.temp_entries);
    EXPECT_EQ(1, count("Close"));
    adapter.calls.clear();
    adapter.call_count = 0;
  }
}

}  // namespace

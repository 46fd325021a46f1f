// What crosses the Linux editor's socket: page gestures to the host thread, the cache and its
// "g" answer, texts both ways, sizes, bits that must not change, hostile lines, and a process
// that stops reading or listening. The fake editor process plays the page.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "editor/linux/editor_linux.h"
#include "editor/linux/tests/linux_fixture.h"

namespace {

class LinuxEditorMessages : public testing::Test {
 protected:
  void SetUp() override {
    editor_linux_set_timeouts(5000, 300);
    editor = open_fake(&recorder, "ready");
    ASSERT_NE(editor, nullptr);
  }
  void TearDown() override { editor_destroy(editor); }
  // Runs editor_idle until count calls have arrived, waiting on the wake descriptor.
  void IdleUntilCalls(size_t count) {
    for (int i = 0; i < 100 && recorder.calls.size() < count; ++i) {
      pollfd wake{editor_wake_fd(editor), POLLIN, 0};
      poll(&wake, 1, 100);
      editor_idle(editor);
    }
  }
  Recorder recorder;
  Editor* editor = nullptr;
};

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST_F(LinuxEditorMessages, GesturesReachTheCallbacksOnlyFromIdleOnItsThreadInOrder) {
  fake(editor, "say b 5 42c80000");
  fake(editor, "say s 5 42ca0000");
  fake(editor, "say s 0x5 0x42cc0000");
  fake(editor, "say e 5 42ce0000");
  fake(editor, "say b 6 3f800000");
  ASSERT_NE(sync_fake(editor, &recorder), -1);
  EXPECT_TRUE(readable(editor_wake_fd(editor)));
  EXPECT_TRUE(recorder.calls.empty()) << "nothing runs outside editor_idle";
  editor_idle(editor);
  EXPECT_FALSE(readable(editor_wake_fd(editor))) << "idle empties the wake descriptor";
  const struct {
    char kind;
    uint32_t index, bits;
  } expected[] = {{'b', 5, 0x42c80000}, {'s', 5, 0x42ca0000}, {'s', 5, 0x42cc0000}, {'e', 5, 0x42ce0000}, {'b', 6, 0x3f800000}};
  ASSERT_EQ(recorder.calls.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(recorder.calls[i].kind, expected[i].kind) << i;
    EXPECT_EQ(recorder.calls[i].index, expected[i].index) << i;
    EXPECT_EQ(recorder.calls[i].bits, expected[i].bits) << i;
    EXPECT_TRUE(pthread_equal(recorder.calls[i].thread, pthread_self())) << i;
  }
}

TEST_F(LinuxEditorMessages, AnswersGetAllFromTheCacheInIndexOrder) {
  editor_set_value(editor, 3, 1.5f);
  editor_set_value(editor, 36, 9.0f);  // beyond the count: ignored
  fake(editor, "say s 7 7fc00001");    // the page's own values are cached too
  fake(editor, "say s 35 ff800000");
  ASSERT_NE(sync_fake(editor, &recorder), -1);
  editor_set_value(editor, 35, -0.0f);  // and the host's, when they come later
  ASSERT_NE(sync_fake(editor, &recorder), -1);
  const size_t from = texts_since(&recorder, 0).size();
  fake(editor, "say g");
  ASSERT_NE(wait_text(&recorder, "got p s 00000023 80000000", from), -1);
  std::vector<std::string> answer;
  for (const std::string& text : texts_since(&recorder, from)) answer.push_back(text.substr(0, 8) == "got p s " ? text.substr(8) : text);
  ASSERT_EQ(answer.size(), 36u);
  for (uint32_t i = 0; i < 36; ++i) {
    const uint32_t bits = i == 3 ? 0x3fc00000 : i == 7 ? 0x7fc00001 : i == 35 ? 0x80000000 : 0;
    EXPECT_EQ(answer[i], hex8(i) + " " + hex8(bits));
  }
}

TEST_F(LinuxEditorMessages, HostValuesReachThePageWithTheirBitsUnchanged) {
  const uint32_t cases[] = {0x7fa00001, 0xffc12345, 0x80000000, 0x7f800000, 0xff800000, 0x00000001, 0x42480000};
  for (uint32_t bits : cases) editor_set_value(editor, 32, std::bit_cast<float>(bits));
  editor_set_value(editor, 1, std::bit_cast<float>(uint32_t(0x7fa00001)));
  // Values coalesce per index, so only the last of index 32 must arrive.
  ASSERT_NE(wait_text(&recorder, "got p s 00000020 42480000"), -1);
  ASSERT_NE(wait_text(&recorder, "got p s 00000001 7fa00001"), -1);
  for (uint32_t bits : cases) fake(editor, "say s 2 " + hex8(bits));
  ASSERT_NE(sync_fake(editor, &recorder), -1);
  editor_idle(editor);
  ASSERT_EQ(recorder.calls.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(recorder.calls[i].bits, cases[i]) << i;
}

TEST_F(LinuxEditorMessages, PageTextsReachTheHandlerAndItsAnswersThePage) {
  recorder.on_text = [](Editor* e, const std::string& text) {
    if (text.rfind("kivoV1 ", 0) == 0) editor_send_text(e, ("reply to " + text).c_str());
  };
  fake(editor, "say m kivoV1 getNews ");
  ASSERT_NE(wait_text(&recorder, "kivoV1 getNews "), -1);
  EXPECT_NE(wait_text(&recorder, "got p m reply to kivoV1 getNews "), -1);
  // Every byte that needs an escape survives the way there and back.
  editor_send_text(editor, "a\\b\nc\rd \xc3\xa9");
  EXPECT_NE(wait_text(&recorder, "got p m a\\b\nc\rd \xc3\xa9"), -1);
  const size_t from = texts_since(&recorder, 0).size();
  editor_send_text(editor, "bad \xc3");  // not UTF-8: not posted
  editor_send_text(editor, nullptr);
  editor_send_text(editor, "after");
  ASSERT_NE(wait_text(&recorder, "got p m after", from), -1);
  EXPECT_EQ(texts_since(&recorder, from), std::vector<std::string>{"got p m after"});
}

TEST_F(LinuxEditorMessages, PresetRequestsReachThePresetHandlerAndItsRepliesThePage) {
  recorder.on_text = [](Editor* e, const std::string& text) {
    if (text == "preset list") editor_send_preset(e, "list {\"presets\": []}");
  };
  fake(editor, "say p list");
  ASSERT_NE(wait_text(&recorder, "preset list"), -1);
  EXPECT_NE(wait_text(&recorder, "got p p list {\"presets\": []}"), -1);
  // A news text stays a news text: the letters keep the two stores apart both ways.
  fake(editor, "say m list");
  ASSERT_NE(wait_text(&recorder, "list"), -1);
  const size_t from = texts_since(&recorder, 0).size();
  editor_send_preset(editor, "bad \xc3");  // not UTF-8: not posted
  editor_send_preset(editor, nullptr);
  editor_send_preset(editor, "after");
  ASSERT_NE(wait_text(&recorder, "got p p after", from), -1);
  EXPECT_EQ(texts_since(&recorder, from), std::vector<std::string>{"got p p after"});
}

TEST_F(LinuxEditorMessages, SizesGoToTheProcessAndAreReadBackAsLastSet) {
  int32_t width = 0, height = 0;
  ASSERT_TRUE(editor_get_size(editor, &width, &height));
  EXPECT_EQ(width, 700);
  EXPECT_EQ(height, 677);
  editor_set_size(editor, 0, 500);
  editor_set_size(editor, 500, EDITOR_MAX_SIDE + 1);
  editor_set_size(editor, 800, 600);
  ASSERT_NE(wait_text(&recorder, "got z 800 600"), -1);
  ASSERT_TRUE(editor_get_size(editor, &width, &height));
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  for (const std::string& text : texts_since(&recorder, 0)) EXPECT_EQ(text.rfind("got z", 0) == 0, text == "got z 800 600");
}

// Only a scale the page can be shown at reaches the process, as thousandths.
TEST_F(LinuxEditorMessages, AScaleGoesToTheProcessUnlessItIsNotFiniteOrOutOfRange) {
  for (double ignored : {double(NAN), double(INFINITY), -double(INFINITY), 0.0, -1.5, 0.4999, 4.0001, 1e300})
    editor_set_scale(editor, ignored);
  editor_set_scale(nullptr, 2.0);
  editor_set_scale(editor, 2.0);
  ASSERT_NE(wait_text(&recorder, "got x 2000"), -1);
  ASSERT_NE(sync_fake(editor, &recorder), -1);
  for (const std::string& text : texts_since(&recorder, 0)) EXPECT_EQ(text.rfind("got x", 0) == 0, text == "got x 2000");
  editor_set_scale(editor, 1.5);
  EXPECT_NE(wait_text(&recorder, "got x 1500"), -1);
}

TEST_F(LinuxEditorMessages, IgnoresHostileLinesAndKeepsWorking) {
  const std::string raw[] = {
      "",  "x", "p", "pm", "q", "z 1 1", "r 77",       // unknown, too short, or "r" once more
      "p b 24 3f800000", "p s zz 1", "p e 5", "p b",   // gestures out of range or malformed
      "p m inner\\0nul", "p m \xff\xfe", "p m \xed\xa0\x80", "p m bad\\q escape", "p m dangling\\",
      "p \xc0\xaf",
  };
  for (const std::string& line : raw) fake(editor, "raw " + line);
  const int synced = sync_fake(editor, &recorder);
  ASSERT_NE(synced, -1);
  for (const std::string& text : texts_since(&recorder, 0)) EXPECT_EQ(text.rfind("sync ", 0), 0u) << text;
  editor_idle(editor);
  EXPECT_TRUE(recorder.calls.empty());
  EXPECT_EQ(editor_web_window(editor), reinterpret_cast<void*>(uintptr_t(1235)));
  fake(editor, "say b 1 3f800000");
  IdleUntilCalls(1);
  EXPECT_EQ(recorder.calls.size(), 1u) << "a good message after the hostile ones";
}

TEST(LinuxEditorStart, ActsOnPageMessagesSentBeforeTheWindowIsReady) {
  editor_linux_set_timeouts(5000, 300);
  Recorder recorder;
  Editor* editor = open_fake(&recorder, "noisy");
  ASSERT_NE(editor, nullptr) << "hostile lines before \"r\" do not stop start-up";
  EXPECT_EQ(editor_web_window(editor), reinterpret_cast<void*>(uintptr_t(1235)));
  EXPECT_NE(wait_text(&recorder, "early"), -1);
  EXPECT_EQ(texts_since(&recorder, 0).size(), 1u);
  editor_destroy(editor);
}

// A process that stops reading fills the socket; the host's calls must still return at once.
TEST_F(LinuxEditorMessages, NeverBlocksTheHostOnAFullSocket) {
  fake(editor, "stop");
  ASSERT_NE(wait_text(&recorder, "stopped"), -1);
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!done) {
      fprintf(stderr, "a host call blocked on the full socket\n");
      abort();
    }
  });
  const std::string megabyte(1 << 20, 'n');
  for (int i = 0; i < 200; ++i) {
    editor_send_text(editor, megabyte.c_str());
    for (uint32_t index = 0; index < 36; ++index) editor_set_value(editor, index, float(i));
    editor_set_size(editor, 100 + i, 100 + i);
    editor_idle(editor);
  }
  done = true;
  watchdog.join();
}

std::atomic<int> sigpipes{0};

TEST_F(LinuxEditorMessages, AProcessThatStopsListeningRaisesNoSigpipe) {
  struct sigaction count{}, previous{};
  count.sa_handler = [](int) { ++sigpipes; };
  sigaction(SIGPIPE, &count, &previous);
  fake(editor, "deaf");
  ASSERT_NE(wait_text(&recorder, "deaf"), -1);
  for (int i = 0; i < 10; ++i) editor_send_text(editor, "into the void");
  EXPECT_TRUE(wait_no_children()) << "a broken socket ends the process";
  EXPECT_EQ(sigpipes.load(), 0);
  sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace

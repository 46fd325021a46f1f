// The Linux editor's life with the fake editor process: what it starts, that it fails cleanly
// when the process is missing, dies or never answers, and that nothing of it outlives
// editor_destroy (no descriptor, thread, process or zombie).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "editor/linux/editor_linux.h"
#include "editor/linux/tests/linux_fixture.h"

namespace {

class LinuxEditorLife : public testing::Test {
 protected:
  void SetUp() override {
    editor_linux_set_timeouts(5000, 300);
    // One editor first, so that what runtimes start once (a sanitizer's own thread) is in
    // the baseline; a leak per editor still shows in every later one.
    editor_destroy(open_fake(&recorder, "ready"));
    before = baseline_census();
    ASSERT_FALSE(before.children);
  }
  void ExpectNothingLeft() {
    const Census after = settled_census(before);
    EXPECT_EQ(after.descriptors, before.descriptors);
    EXPECT_EQ(after.threads, before.threads);
    EXPECT_FALSE(after.children);
  }
  Census before{};
  Recorder recorder;
};

TEST_F(LinuxEditorLife, OpensAndClosesRepeatedlyAndTwoAtOnceInEitherOrder) {
  for (int i = 0; i < 5; ++i) {
    Editor* editor = open_fake(&recorder, "ready");
    ASSERT_NE(editor, nullptr);
    EXPECT_GE(editor_wake_fd(editor), 0);
    editor_destroy(editor);
    ExpectNothingLeft();
  }
  for (bool first_closes_first : {true, false}) {
    Editor* a = open_fake(&recorder, "ready", 100);
    Editor* b = open_fake(&recorder, "ready", 200);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(editor_web_window(a), reinterpret_cast<void*>(uintptr_t(101)));
    EXPECT_EQ(editor_web_window(b), reinterpret_cast<void*>(uintptr_t(201)));
    editor_destroy(first_closes_first ? a : b);
    EXPECT_NE(sync_fake(first_closes_first ? b : a, &recorder), -1) << "the other editor still works";
    editor_destroy(first_closes_first ? b : a);
    ExpectNothingLeft();
  }
}

TEST_F(LinuxEditorLife, GivesTheProcessTheDesignsCommandLineAndTakesItsWindow) {
  const struct {
    uintptr_t parent;
    std::string parent_text;
    uintptr_t window;
  } cases[] = {{0x3a00017, std::to_string(0x3a00017), 0x3a00018}, {0, "0", 4242}};
  for (const auto& c : cases) {
    Editor* editor = open_fake(&recorder, "ready", c.parent);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor_web_window(editor), reinterpret_cast<void*>(c.window));
    const size_t from = texts_since(&recorder, 0).size();
    fake(editor, "args");
    EXPECT_NE(wait_text(&recorder,
                        "args --socket 3 --parent " + c.parent_text + " --page /yawpa-tests/ready/index.html --size 700 677",
                        from),
              -1);
    editor_destroy(editor);
  }
  ExpectNothingLeft();
}

TEST_F(LinuxEditorLife, RefusesWhatCannotBeShownAndStartsNothing) {
  const EditorCallbacks good = recorder_callbacks(&recorder);
  recorder.resources_dir = "/yawpa-tests/ready";
  EditorCallbacks no_folder = good;
  no_folder.get_loader_dir = nullptr;
  EXPECT_EQ(editor_create(1, reinterpret_cast<void*>(1), nullptr, nullptr, 700, 677, 36), nullptr);
  EXPECT_EQ(editor_create(1, reinterpret_cast<void*>(1), &no_folder, nullptr, 700, 677, 36), nullptr);
  EXPECT_EQ(editor_create(1, nullptr, &good, nullptr, 700, 677, 36), nullptr) << "a child needs a parent";
  EXPECT_EQ(editor_create(1, reinterpret_cast<void*>(uintptr_t(1) << 33), &good, nullptr, 700, 677, 36), nullptr);
  EXPECT_EQ(editor_create(0, nullptr, &good, nullptr, 0, 677, 36), nullptr);
  EXPECT_EQ(editor_create(0, nullptr, &good, nullptr, 700, EDITOR_MAX_SIDE + 1, 36), nullptr);
  EXPECT_EQ(editor_create(0, nullptr, &good, nullptr, 700, 677, 0), nullptr);
  recorder.resources_dir = "/yawpa-tests/\xff";
  EXPECT_EQ(editor_create(0, nullptr, &good, nullptr, 700, 677, 36), nullptr) << "a page path that is not UTF-8";
  ExpectNothingLeft();
}

TEST_F(LinuxEditorLife, FailsCleanlyWithoutAProcessThatAnswers) {
  for (const char* folder : {"/nonexistent-yawpa", YAWPA_FAKE_EDITOR_DIR "/.."}) {
    recorder.loader_dir = folder;
    EXPECT_EQ(open_fake(&recorder, "ready"), nullptr) << "no helper in " << folder;
  }
  recorder.loader_dir = YAWPA_FAKE_EDITOR_DIR;
  for (const char* mode : {"exit-early", "crash-early"}) EXPECT_EQ(open_fake(&recorder, mode), nullptr) << mode;
  ExpectNothingLeft();
}

TEST_F(LinuxEditorLife, GivesUpOnAProcessThatNeverAnswersAndKillsIt) {
  editor_linux_set_timeouts(300, 300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(open_fake(&recorder, "silent"), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "the injected time-out counts";
  ExpectNothingLeft();
  Editor* editor = open_fake(&recorder, "ready");
  EXPECT_NE(editor, nullptr) << "a later open works";
  editor_destroy(editor);
}

TEST_F(LinuxEditorLife, SurvivesTheProcessEndingAndStaysHarmlessUntilDestroyed) {
  for (const char* ending : {"exit 0", "exit 7", "kill"}) {
    Editor* editor = open_fake(&recorder, "ready");
    ASSERT_NE(editor, nullptr);
    fake(editor, ending);
    EXPECT_TRUE(wait_no_children()) << ending << ": the editor reaps its process without being asked";
    editor_set_value(editor, 3, 1.0f);
    editor_send_text(editor, "anyone?");
    editor_set_size(editor, 640, 480);
    editor_idle(editor);
    EXPECT_TRUE(recorder.calls.empty());
    editor_destroy(editor);
    ExpectNothingLeft();
  }
  Editor* editor = open_fake(&recorder, "ready");
  EXPECT_NE(editor, nullptr) << "a later open works";
  editor_destroy(editor);
}

TEST_F(LinuxEditorLife, KillsAProcessThatStopsListeningOnDestroy) {
  Editor* editor = open_fake(&recorder, "ready");
  ASSERT_NE(editor, nullptr);
  fake(editor, "stop");
  ASSERT_NE(wait_text(&recorder, "stopped"), -1);
  editor_destroy(editor);
  ExpectNothingLeft();
}

}  // namespace

// The Linux editor with the real editor process and the real page, on the tests' own X
// server: the page opens inside a host's window, asks for every value and is answered from
// the cache, follows a resize, and leaves no process behind.
// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "editor/linux/editor_linux.h"
#include "editor_process/tests/editor_process.h"
#include "editor_process/tests/x_session.h"
#include "editor/linux/tests/linux_fixture.h"

namespace {

const std::string PAGE_FOLDER = YAWPA_REAL_PAGE_DIR;  // empty when the page is not built here

// Waits like the process's own tests: a watchdog, not a measurement.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(EDITOR_WAIT_S));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool has_prefix(Recorder* recorder, const std::string& prefix) {
  for (const std::string& text : texts_since(recorder, 0))
    if (text.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST(LinuxEditorRealProcess, OpensTheRealPageInAHostWindowAndServesItsRequestForEveryValue) {
  if (PAGE_FOLDER.empty()) GTEST_SKIP() << "the editor page is not built in this tree";
  const Window parent = x_make_parent(700, 677);
  Recorder recorder;
  recorder.loader_dir = YAWPA_REAL_EDITOR_DIR;
  recorder.resources_dir = PAGE_FOLDER;
  const EditorCallbacks callbacks = recorder_callbacks(&recorder);
  const EditorMessageHandler handler = recorder_handler(&recorder);
  Editor* editor = editor_create(1, reinterpret_cast<void*>(uintptr_t(parent)), &callbacks, &handler, 700, 677, 36);
  ASSERT_NE(editor, nullptr);
  const Window widget = Window(reinterpret_cast<uintptr_t>(editor_web_window(editor)));
  EXPECT_TRUE(x_is_descendant(widget, parent));
  editor_set_value(editor, 0, 50.0f);
  EXPECT_TRUE(eventually([&] { return editor_linux_get_all_answers(editor) >= 1; })) << "the page's \"g\" was answered";
  EXPECT_TRUE(eventually([&] { return has_prefix(&recorder, "kivoV1 init "); })) << "the page's texts reach the handler";
  EXPECT_TRUE(eventually([&] { return x_picture_varied(parent); })) << "the page paints into the host's window";
  editor_set_size(editor, 800, 600);
  EXPECT_TRUE(eventually([&] {
    int width = 0, height = 0;
    return x_size(widget, &width, &height) && width == 800 && height == 600;
  }));
  editor_destroy(editor);
  EXPECT_TRUE(editor_lingering_children().empty());
}

}  // namespace

// Where no browser control exists, nothing opens and the other functions accept the null an
// adapter would hold.
#include <gtest/gtest.h>

#include "editor/editor.h"

TEST(EditorWithoutBrowser, NeverOpens) {
  EditorCallbacks callbacks{};
  callbacks.get_loader_dir = [](void*) { return "."; };
  callbacks.get_resources_dir = [](void*) { return "."; };
  EXPECT_EQ(nullptr, editor_create(1, nullptr, &callbacks, nullptr, 700, 677, 36));
  EXPECT_EQ(nullptr, editor_create(0, nullptr, &callbacks, nullptr, 700, 677, 36));
  editor_set_value(nullptr, 0, 1.0f);
  editor_send_text(nullptr, "text");
  editor_idle(nullptr);
  EXPECT_EQ(nullptr, editor_web_window(nullptr));
  EXPECT_EQ(-1, editor_wake_fd(nullptr));
  int32_t w = 0, h = 0;
  editor_set_size(nullptr, 10, 10);
  EXPECT_FALSE(editor_get_size(nullptr, &w, &h));
  editor_destroy(nullptr);
}

// Where this program's malloc itself is counted (Linux without sanitizers): the store's own
// allocation functions are the only way it takes memory, so every allocation the process makes
// during a request is one that the store's allocation hook saw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fake_editor.h"
#include "news/news_alloc.h"
#include "news/news_store.h"
#include "platform/tests/alloc_counter.h"
#include "store_fixture.h"

namespace {

long g_hooked = 0;

void* hooked_malloc(size_t size, void*) {
  ++g_hooked;
  return std::malloc(size);
}

void hooked_free(void* ptr, void*) { std::free(ptr); }

TEST(NewsAllocTotal, EveryAllocationGoesThroughTheStoresHook) {
  if (!alloc_counter_replaces_malloc()) GTEST_SKIP() << "malloc is not counted on this platform";
  TempStore store;
  write_file(store.file("kivo-news"), "TAG00001 news");
  write_file(store.file("f/latest"), "latest");
  // Requests whose replies, if any, fit in a string without an allocation of their own.
  for (const char* text : {"kivoV1 newSid s", "kivoV1 syncNews TAG00001 TAG00002 x",
                           "kivoV1 syncNewsForce y",
                           "kivoV1 syncLatestForce f z", "kivoV1 syncLatest g - w",
                           "kivoV1 syncNewsForce "}) {
    Editor editor;
    editor.sent.reserve(4);
    const NewsAllocator hook = {hooked_malloc, hooked_free, nullptr};
    g_hooked = 0;
    news_alloc_redirect(&hook);
    alloc_counter_arm();
    news_store_handle_message(&editor, nullptr, text);
    const long total = alloc_counter_disarm();
    news_alloc_redirect(nullptr);
    EXPECT_GT(g_hooked, 0) << text;
    EXPECT_EQ(total, g_hooked) << text;
  }
  // The last request left an empty news record: getNews answers with its bare prefix.
  Editor editor;
  editor.sent.reserve(4);
  alloc_counter_arm();
  news_store_handle_message(&editor, nullptr, "kivoV1 getNews ");
  EXPECT_EQ(alloc_counter_disarm(), 1 + 1 + 1);  // path, record, reply
  EXPECT_EQ(editor.sent, std::vector<std::string>{"kivoV1 getNews "});
}

}  // namespace

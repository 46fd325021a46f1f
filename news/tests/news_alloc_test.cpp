// The store allocates one buffer per path, per record read and per reply, and nothing else.
// Each allocation of each request is made to fail in turn: the request must then send nothing,
// leave every file and folder as it was and leave nothing allocated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "news/news_alloc.h"
#include "news/store_files.h"
#include "store_fixture.h"

namespace {

struct Counter {
  long calls;    // allocations asked for
  long fail_at;  // the call that fails (1 for the first), 0 for none
  long live;     // blocks handed out and not yet freed
};

Counter g_counter;

void* counted_malloc(size_t size, void* context) {
  Counter* c = static_cast<Counter*>(context);
  if (++c->calls == c->fail_at) return nullptr;
  void* p = std::malloc(size);
  if (p) ++c->live;
  return p;
}

void counted_free(void* ptr, void* context) {
  if (ptr) --static_cast<Counter*>(context)->live;
  std::free(ptr);
}

void count_allocations(long fail_at) {
  g_counter = {0, fail_at, 0};
  const NewsAllocator a = {counted_malloc, counted_free, &g_counter};
  news_alloc_redirect(&a);
}

Counter stop_counting() {
  news_alloc_redirect(nullptr);
  return g_counter;
}

struct AllocCase {
  const char* request;
  long allocations;  // paths + records read + replies
};

// Every file exists, so no request needs a folder it would create before failing.
const AllocCase CASES[] = {
    {"kivoV1 init f", 3 + 3 + 4},
    {"kivoV1 init g", 3 + 2 + 3},  // no latest record in g
    {"kivoV1 getNews ", 1 + 1 + 1},
    {"kivoV1 newSid s2", 2},
    {"kivoV1 syncNews TAG00001 TAG00002 new", 2},
    {"kivoV1 syncNews TAG00009 x", 2 + 1 + 1},
    {"kivoV1 syncNews - x", 2 + 1 + 1},
    {"kivoV1 syncLatest f TAG0000L new", 2},
    {"kivoV1 syncLatest f - x", 2 + 1 + 1},
    {"kivoV1 syncNewsForce forced", 2},
    {"kivoV1 syncLatestForce f forced", 2},
};

void fill_store(const TempStore& store) {
  write_file(store.file("kivo-system"), "sid");
  write_file(store.file("kivo-news"), "TAG00001 news\nrecord");
  write_file(store.file("f/latest"), "TAG0000L latest");
  write_file(store.file("g/other"), "");
}

TEST(NewsAllocFailure, EachFailedAllocationSendsNothingAndChangesNothing) {
  for (const AllocCase& c : CASES) {
    SCOPED_TRACE(c.request);
    for (long n = 1; n <= c.allocations + 1; ++n) {
      SCOPED_TRACE(n);
      TempStore store;
      fill_store(store);
      const auto before = snapshot(store.home());
      count_allocations(n);
      const std::vector<std::string> sent = request(c.request);
      const Counter seen = stop_counting();
      EXPECT_EQ(seen.live, 0);
      if (n <= c.allocations) {
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(snapshot(store.home()), before);
        EXPECT_EQ(seen.calls, n);  // a failure ends the request
      } else {
        EXPECT_EQ(seen.calls, c.allocations);
        EXPECT_TRUE(!sent.empty() || snapshot(store.home()) != before) << "did nothing";
      }
    }
  }
}

// A file too large to be a record is refused before its size is allocated.
TEST(NewsAllocFailure, OversizedFileIsNeverAllocated) {
  TempStore store;
  write_file(store.file("kivo-news"), "TAG00001 ");
  fs::resize_file(store.file("kivo-news"), STORE_RECORD_LIMIT + 1);
  count_allocations(0);
  EXPECT_TRUE(request("kivoV1 getNews ").empty());
  EXPECT_EQ(stop_counting().calls, 1);  // the path alone
}

}  // namespace

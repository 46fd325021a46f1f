// Every allocation along a save, a load and an acceptance is made to fail in turn: each
// failure must report ENOMEM and leave nothing allocated. The counter also checks that a
// restore allocates one entry and one node per record and nothing else.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

#include "alloc_counter.h"
#include "block_fixtures.h"
#include "state/state_block.h"

namespace {

// Runs op with the n-th allocation failing for n = 1, 2, ... until op succeeds. op returns
// whether it succeeded and how many blocks it handed to the caller on success.
void fail_each_allocation(const char* what, const std::function<bool(long* handed_out)>& op) {
  long failures = 0;
  for (long n = 1;; ++n) {
    alloc_counter_start(n);
    errno = 0;
    long handed_out = 0;
    bool ok = op(&handed_out);
    int error = errno;
    AllocStats s = alloc_counter_stop();
    if (ok) {
      EXPECT_LT(s.calls, n) << what << ": succeeded although allocation " << n << " failed";
      EXPECT_EQ(s.live, handed_out) << what;
      break;
    }
    ++failures;
    EXPECT_EQ(error, ENOMEM) << what << ", allocation " << n;
    EXPECT_EQ(s.live, 0) << what << ": leak after allocation " << n << " failed";
    ASSERT_LT(n, 10000) << what << ": never succeeds";
  }
  EXPECT_GT(failures, 10) << what;  // the walk really went through the allocations
}

std::string standard_block() {
  std::vector<float> values = default_values();
  size_t size = 0;
  uint8_t* b = state_block_save("vst3", 48000.0f, values.data(), &size);
  std::string s(reinterpret_cast<char*>(b), size);
  std::free(b);
  return s;
}

TEST(StateAllocFailure, SaveFailsCleanlyAtEveryAllocation) {
  std::vector<float> values = default_values();
  fail_each_allocation("save", [&](long* handed_out) {
    size_t size = 0;
    uint8_t* b = state_block_save("lv2", 48000.0f, values.data(), &size);
    if (!b) return false;
    std::free(b);  // released by the C allocator, as callers do: it stays counted as handed out
    *handed_out = 1;
    return true;
  });
}

TEST(StateAllocFailure, BuildWithExtraFilesFailsCleanly) {
  fail_each_allocation("build with extras", [](long* handed_out) {
    state_archive a;
    if (state_archive_init(&a) != 0) return false;
    bool ok = state_map_insert(a.info, "id", 2, "korvo-yawpa", 11) == 0 &&
              state_map_insert(a.parameters, "mix", 3, "1234", 4) == 0 &&
              state_map_insert(a.inner_extra, "x", 1, "inner", 5) == 0 &&
              state_map_insert(a.outer_extra, "y", 1, "outer", 5) == 0;
    size_t size = 0;
    uint8_t* b = ok ? state_archive_build(&a, &size) : nullptr;
    int error = errno;
    state_archive_free(&a);
    errno = error;
    if (!b) return false;
    std::free(b);
    *handed_out = 1;
    return true;
  });
}

TEST(StateAllocFailure, LoadFailsCleanlyAtEveryAllocation) {
  Files inner = standard_inner();
  set_entry(inner, "extra.bin", "x");
  const std::string blocks[] = {standard_block(), block_of(inner, {{"outer.bin", "y"}})};
  for (const std::string& block : blocks) {
    fail_each_allocation("load", [&](long*) {
      state_archive a;
      if (state_archive_load(&a, block.data(), block.size()) != 0) return false;
      state_archive_free(&a);
      return true;
    });
    fail_each_allocation("accept", [&](long*) {
      float values[32];
      return state_block_accept(block.data(), block.size(), values) == 0;
    });
  }
}

// Six maps (outer and inner file lists, info, parameters, the two extras) and one entry and
// one node for each of the 1 + 3 + 8 + 32 records; no content is copied anywhere.
TEST(StateAllocFailure, AcceptAllocatesOnlyMapsEntriesAndNodes) {
  const std::string block = standard_block();
  float values[32];
  alloc_counter_start(0);
  ASSERT_EQ(state_block_accept(block.data(), block.size(), values), 0);
  AllocStats s = alloc_counter_stop();
  EXPECT_EQ(s.calls, 6 + 2 * (1 + 3 + 8 + 32));
  EXPECT_EQ(s.live, 0);
}

}  // namespace

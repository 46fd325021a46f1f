// run allocates nothing. The counting allocator sits in this test program: on Linux it
// interposes malloc and friends for the loaded plug-in binary itself; the Windows build links
// the plug-in's code into this program and wraps the allocator calls at link time (a DLL
// built with the static runtime keeps its own allocator, which nothing can interpose).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "state/state_block.h"
#include "test_host.h"

#include "platform/tests/alloc_counter.h"

#if defined(YAWPA_ALLOC_LINKED)
// The Windows build links the plug-in's code in and wraps its allocator calls at link time.
extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void* __wrap_malloc(size_t n) {
  alloc_counter_note();
  return __real_malloc(n);
}
void* __wrap_calloc(size_t n, size_t m) {
  alloc_counter_note();
  return __real_calloc(n, m);
}
void* __wrap_realloc(void* p, size_t n) {
  alloc_counter_note();
  return __real_realloc(p, n);
}
}
#endif

namespace {

TEST(Realtime, RunAllocatesNothing) {
  // The counter works: an allocation while armed is seen.
  alloc_counter_arm();
  void* volatile probe = std::malloc(16);  // volatile: the compiler may not drop the pair
  ASSERT_GE(alloc_counter_disarm(), 1);
  std::free(probe);

  TestHost h;
  std::string why;
#if defined(YAWPA_ALLOC_LINKED)
  urid_table_init(&h.urids);
  log_record_init(&h.log);
  h.descriptor = &lv2_plugin_descriptor;
#elif defined(YAWPA_TEST_WITH_LILV)
  ASSERT_TRUE(test_host_load(&h, LoadVia::Lilv, &why)) << why;
#else
  ASSERT_TRUE(test_host_load(&h, LoadVia::Binary, &why)) << why;
#endif
  ASSERT_TRUE(test_host_instantiate(&h, 48000.0, FEATURE_ALL));
  test_host_connect_all(&h, 512);
  for (uint32_t i = 0; i < 512; ++i) h.in[i] = ((i * 29) % 64) / 64.0f - 0.5f;
  h.controls[3 + PARAM_LFO_ON] = 1.0f;
  h.controls[3 + PARAM_LFO_SYNC] = 1.0f;
  h.controls[3 + PARAM_ENV_ON] = 1.0f;
  h.descriptor->activate(h.handle);

  // A restored state waiting for the next block, so that block takes the reload path.
  const LV2_State_Interface* state = test_host_state(&h);
  StateStore store;
  // The counter sees the plug-in's own allocations: a save builds its block on the heap (the
  // store refuses at once, so that nothing on the test's side allocates).
  StateStore refusing;
  refusing.store_result = LV2_STATE_ERR_NO_SPACE;
  alloc_counter_arm();
  ASSERT_EQ(state->save(h.handle, state_store_fn, &refusing, 0, nullptr), LV2_STATE_ERR_UNKNOWN);
  ASSERT_GT(alloc_counter_disarm(), 0);
  ASSERT_EQ(state->save(h.handle, state_store_fn, &store, 0, nullptr), LV2_STATE_SUCCESS);
  ASSERT_EQ(state->restore(h.handle, state_retrieve_fn, &store, 0, nullptr), LV2_STATE_SUCCESS);

  TimeEvent e;
  e.has_speed = e.has_bpm = e.has_beat = e.has_bar = e.has_bar_beat = e.has_signature = true;
  e.speed = 1.0f;
  e.bpm = 120.0f;
  std::vector<TimeEvent> events{e};
  Lv2Plugin* plugin = test_host_plugin(&h);
  long allocations = 0;
  for (int block = 0; block < 200; ++block) {
    events[0].beat = block * 0.25;
    events[0].bar_beat = static_cast<float>(block % 4);
    test_host_set_events(&h, block % 5 == 4 ? std::vector<TimeEvent>{} : events);  // outside the count
    h.controls[3 + PARAM_POSITION] = static_cast<float>(block % 100);
    h.controls[3 + PARAM_ENV_ATTACK] = 1.0f + block % 50;
    // Now and then the state side holds the lock for a block.
    if (block % 7 == 3) values_lock_acquire(&plugin->values_lock), plugin->engine_synced = false;
    alloc_counter_arm();
    h.descriptor->run(h.handle, block % 3 == 0 ? 512 : 37);
    allocations += alloc_counter_disarm();
    if (block % 7 == 3) values_lock_release(&plugin->values_lock);
  }
  EXPECT_EQ(allocations, 0);
  test_host_close(&h);
}

}  // namespace

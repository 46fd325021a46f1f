// The parameter hand-over between a state thread and the audio thread: run never waits for
// the values lock, and the engine only ever holds a whole set of values.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "state/state_block.h"
#include "test_host.h"
#include "yawpa_settings.h"

namespace {

// A host with audio connected and every control port left open, unless a test connects one.
struct Instance {
  TestHost host;
  Lv2Plugin* plugin = nullptr;
  const LV2_State_Interface* state = nullptr;
};

bool open_instance(Instance* in, std::string* why) {
  if (!test_host_load(&in->host, TEST_HOST_VIA, why)) return false;
  if (!test_host_instantiate(&in->host, 48000.0, FEATURE_ALL)) return false;
  in->host.in.assign(512, 0.05f);
  in->host.out.assign(512, 0.0f);
  in->host.descriptor->connect_port(in->host.handle, LV2_PORT_AUDIO_IN, in->host.in.data());
  in->host.descriptor->connect_port(in->host.handle, LV2_PORT_AUDIO_OUT, in->host.out.data());
  in->host.descriptor->activate(in->host.handle);
  in->plugin = test_host_plugin(&in->host);
  in->state = test_host_state(&in->host);
  return in->state != nullptr;
}

TEST(HandOver, RunDoesNotWaitForALockHeldByTheStateSideAndCatchesUpLater) {
  Instance in;
  std::string why;
  ASSERT_TRUE(open_instance(&in, &why)) << why;
  float position = 50.0f;
  in.host.descriptor->connect_port(in.host.handle, LV2_PORT_FIRST_INPUT + PARAM_POSITION, &position);
  in.host.descriptor->run(in.host.handle, 64);

  // What a save or restore does while it copies: hold the lock, mark the engine unsynced.
  values_lock_acquire(&in.plugin->values_lock);
  in.plugin->engine_synced = false;
  position = 70.0f;
  in.host.descriptor->run(in.host.handle, 64);  // must come back although the lock is held
  EXPECT_EQ(in.plugin->engine.values[PARAM_POSITION], 50.0f);  // the engine kept its values
  EXPECT_EQ(in.plugin->staged_values[PARAM_POSITION], 50.0f);  // guarded data untouched
  EXPECT_EQ(in.plugin->latest_values[PARAM_POSITION], 70.0f);  // but the change is remembered
  values_lock_release(&in.plugin->values_lock);

  // The port no longer changes, yet the first block with the lock brings the engine in line.
  in.host.descriptor->run(in.host.handle, 64);
  EXPECT_EQ(in.plugin->engine.values[PARAM_POSITION], 70.0f);
  EXPECT_EQ(in.plugin->staged_values[PARAM_POSITION], 70.0f);
  EXPECT_TRUE(in.plugin->engine_synced);
  test_host_close(&in.host);
}

// Two complete sets of engine values that differ in every parameter.
void two_sets(float a[PARAM_INPUT_COUNT], float b[PARAM_INPUT_COUNT]) {
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
    const Lv2PortRow& r = lv2_port_rows[p];
    a[p] = r.def;
    b[p] = r.def == r.max ? r.min : r.max;  // toggles too: their range is 0 to 1
  }
}

bool same_set(const float* x, const float* y) { return std::memcmp(x, y, PARAM_INPUT_COUNT * sizeof(float)) == 0; }

TEST(HandOver, SavesAndRestoresInALoopNeverTearTheValuesTheEngineSees) {
  Instance in;
  std::string why;
  ASSERT_TRUE(open_instance(&in, &why)) << why;
  float a[PARAM_INPUT_COUNT], b[PARAM_INPUT_COUNT];
  two_sets(a, b);
  ASSERT_TRUE(same_set(in.plugin->engine.values, a));  // a is the defaults

  StateStore stores[2];
  const LV2_URID key = urid_of(&in.host.urids, YAWPA_LV2_URI "#state_data");
  const float* sets[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    size_t size = 0;
    uint8_t* block = state_block_save("lv2", 48000.0f, sets[i], &size);
    ASSERT_NE(block, nullptr);
    stores[i].items[key].value.assign(block, block + size);
    std::free(block);
  }

  // At least kBlocks, and on until the two threads have interleaved (both sets reached the
  // engine, over many rounds of the state thread): a fast machine runs the first kBlocks before
  // the state thread has got far. kMaxBlocks (seconds of work) bounds a run that never does.
  constexpr int kBlocks = 100000, kMaxBlocks = 20000000, kRounds = 20;
  std::atomic<bool> done{false};
  std::atomic<int> state_failures{0}, torn_saves{0}, rounds{0};
  std::thread state_thread([&] {
    StateStore saved;
    float got[PARAM_INPUT_COUNT];
    for (int i = 0; !done.load(std::memory_order_acquire); ++i) {
      if (in.state->restore(in.plugin, state_retrieve_fn, &stores[i & 1], 0, nullptr) != LV2_STATE_SUCCESS)
        state_failures.fetch_add(1);
      saved.items.clear();
      if (in.state->save(in.plugin, state_store_fn, &saved, 0, nullptr) != LV2_STATE_SUCCESS ||
          saved.items.size() != 1) {
        state_failures.fetch_add(1);
        continue;
      }
      const auto& v = saved.items.begin()->second.value;
      if (state_block_accept(v.data(), v.size(), got) != 0 || !(same_set(got, a) || same_set(got, b)))
        torn_saves.fetch_add(1);
      rounds.fetch_add(1);
    }
  });

  int torn = 0, seen_a = 0, seen_b = 0;
  for (int i = 0; i < kMaxBlocks && (i < kBlocks || seen_a == 0 || seen_b == 0 || rounds.load() < kRounds); ++i) {
    in.host.descriptor->run(in.host.handle, 16);
    const float* v = in.plugin->engine.values;
    if (same_set(v, a)) ++seen_a;
    else if (same_set(v, b)) ++seen_b;
    else ++torn;
  }
  done.store(true, std::memory_order_release);
  state_thread.join();

  EXPECT_EQ(torn, 0);
  EXPECT_EQ(torn_saves.load(), 0);
  EXPECT_EQ(state_failures.load(), 0);
  // The two threads really did interleave: both sets reached the engine, many times over.
  EXPECT_GE(rounds.load(), kRounds);
  EXPECT_GT(seen_a, 0);
  EXPECT_GT(seen_b, 0);
  test_host_close(&in.host);
}

}  // namespace

// The values lock under load: one thread processes a hundred thousand blocks with automation
// while another saves and restores states as fast as it can. Every saved block must hold one
// whole parameter set (never half of a restore), and the last restore must reach the engine
// whole. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "host.h"
#include "state/state_block.h"
#include "state/tests/block_fixtures.h"

namespace {

TEST(ValuesLock, StateCallsAndBlocksNeverSeeHalfASet) {
  HostModule* module = host_shared_module();
  ASSERT_NE(nullptr, module) << "cannot load " << host_module_path();
  HostProcessor p = processor_new(module);
  processor_start(&p, 48000);

  std::vector<std::vector<uint8_t>> sets;
  // Sets that pair lfo_bias with the position: a save that breaks the pairing holds half of two.
  for (int k = 0; k <= 100; k += 10) sets.push_back(paired_set_block("vst3", static_cast<float>(k)));

  std::atomic<bool> done{false};
  std::thread audio([&] {
    static HostChanges in;
    static float buffer[32];
    for (int b = 0; b < 100000; ++b) {
      changes_init(&in);
      changes_add(&in, param_id(PARAM_MIX), b % 2 ? 0 : 17, (b % 100) / 99.0);
      processor_run(&p, {buffer, buffer, 32, &in, nullptr, nullptr});
    }
    done.store(true);
  });

  int saves = 0, broken = 0, refused = 0;
  for (size_t i = 0; !done.load(); ++i) {
    if (processor_load(&p, sets[i % sets.size()]) != VST3_OK) ++refused;
    const std::vector<uint8_t> saved = processor_save(&p);
    float values[32];
    if (state_block_accept(saved.data(), saved.size(), values) != 0 ||
        values[PARAM_LFO_BIAS] != values[PARAM_POSITION] - 50)
      ++broken;
    ++saves;
  }
  audio.join();
  EXPECT_EQ(0, refused);
  EXPECT_EQ(0, broken) << "of " << saves;
  EXPECT_GT(saves, 0);

  // The last restore replaces everything, the audio thread's mix included.
  ASSERT_EQ(VST3_OK, processor_load(&p, sets[3]));
  static float buffer[32];
  processor_run(&p, {buffer, buffer, 32, nullptr, nullptr, nullptr});
  float got[32], want[32];
  ASSERT_EQ(0, state_block_accept(sets[3].data(), sets[3].size(), want));
  const std::vector<uint8_t> saved = processor_save(&p);
  ASSERT_EQ(0, state_block_accept(saved.data(), saved.size(), got));
  EXPECT_EQ(0, memcmp(want, got, sizeof want));
  processor_delete(&p);
}

}  // namespace

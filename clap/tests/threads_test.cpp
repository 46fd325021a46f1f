// The hand-over of restored states under load: one thread processes blocks with automation
// while the main thread saves and restores states as fast as it can. Every save and every
// get_value must show one whole parameter set (never half of a restore), and the last restore
// must reach the engine whole. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "clap_host.h"
#include "dsp/params.h"
#include "state/state_block.h"
#include "state/tests/block_fixtures.h"

namespace {

TEST(ClapThreads, RestoresDuringBlocksAreNeverSeenHalf) {
  ClapTestHost host;
  clap_test_host_init(&host);
  TestPlugin t;
  ASSERT_TRUE(test_plugin_create(&t, &host));
  ASSERT_TRUE(t.plugin->activate(t.plugin, 48000, 1, 256));
  std::vector<std::vector<uint8_t>> sets;
  // Sets that pair lfo_bias with the position: a save that breaks the pairing holds half of two.
  for (int k = 0; k <= 100; k += 10) sets.push_back(paired_set_block("clap", static_cast<float>(k)));

  std::atomic<bool> done{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    t.plugin->start_processing(t.plugin);
    InputEvents in;
    input_events_init(&in);
    OutputEvents out;
    output_events_init(&out);
    Block b;
    block_init(&b, 64);
    for (size_t i = 0; i < 64; ++i) b.in[i] = static_cast<float>(i % 8) / 8.0f - 0.5f;
    for (long n = 0; !done.load(std::memory_order_relaxed); ++n) {
      input_events_clear(&in);
      output_events_clear(&out);
      input_events_value(&in, static_cast<uint32_t>(n % 64), param_infos[PARAM_MIX].id, static_cast<double>(n % 100));
      block_set_events(&b, &in, &out);
      t.plugin->process(t.plugin, &b.process);
      blocks.fetch_add(1, std::memory_order_relaxed);
    }
    t.plugin->stop_processing(t.plugin);
  });
  int torn = 0;
  for (int round = 0; round < 3000; ++round) {
    InStream s;
    in_stream_init(&s, sets[static_cast<size_t>(round) % sets.size()]);
    ASSERT_TRUE(t.state->load(t.plugin, &s.face));
    double position = 0, bias = 0;
    t.params->get_value(t.plugin, param_infos[PARAM_POSITION].id, &position);
    t.params->get_value(t.plugin, param_infos[PARAM_LFO_BIAS].id, &bias);
    torn += bias != position - 50;
    OutStream o;
    out_stream_init(&o);
    ASSERT_TRUE(t.state->save(t.plugin, &o.face));
    float values[32];
    ASSERT_EQ(0, state_block_accept(o.bytes.data(), o.bytes.size(), values));
    torn += values[PARAM_LFO_BIAS] != values[PARAM_POSITION] - 50;
  }
  // The last restore: position 70. Wait for blocks to take it.
  InStream last;
  in_stream_init(&last, sets[7]);
  ASSERT_TRUE(t.state->load(t.plugin, &last.face));
  const long seen = blocks.load();
  while (blocks.load() < seen + 10) std::this_thread::yield();
  done = true;
  audio.join();
  EXPECT_EQ(0, torn);
  EXPECT_GT(blocks.load(), 10);
  OutStream o;
  out_stream_init(&o);
  ASSERT_TRUE(t.state->save(t.plugin, &o.face));
  float values[32];
  ASSERT_EQ(0, state_block_accept(o.bytes.data(), o.bytes.size(), values));
  EXPECT_EQ(70.0f, values[PARAM_POSITION]);
  EXPECT_EQ(20.0f, values[PARAM_LFO_BIAS]);
  test_plugin_destroy(&t, true);
}

}  // namespace

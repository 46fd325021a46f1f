// The state through the host's streams: round trips in calls of any size, the block the other
// formats write, restores while blocks run, refused blocks and faulty streams that change
// nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "clap_fixture.h"
#include "state/state_block.h"

namespace {

clap_id id_of(uint32_t index) { return param_infos[index].id; }

std::vector<uint8_t> save(Instance* a, uint64_t per_call = UINT64_MAX) {
  OutStream s;
  out_stream_init(&s, per_call);
  EXPECT_TRUE(a->t.state->save(a->t.plugin, &s.face));
  return s.bytes;
}

bool load(Instance* a, const std::vector<uint8_t>& bytes, uint64_t per_call = UINT64_MAX) {
  InStream s;
  in_stream_init(&s, bytes, per_call);
  return a->t.state->load(a->t.plugin, &s.face);
}

std::vector<uint8_t> block_with(const char* format, const float values[32], float rate = 48000) {
  size_t size = 0;
  uint8_t* b = state_block_save(format, rate, values, &size);
  std::vector<uint8_t> bytes(b, b + size);
  free(b);
  return bytes;
}

void defaults(float values[32]) {
  for (uint32_t i = 0; i < 32; ++i) values[i] = static_cast<float>(param_input_ranges[i].def);
}

void values_of(const std::vector<uint8_t>& block, float out[32]) {
  ASSERT_EQ(0, state_block_accept(block.data(), block.size(), out));
}

TEST(ClapState, RoundTripInCallsOfAnySize) {
  Instance a;
  a.start();
  input_events_value(&a.in, 0, id_of(PARAM_MIX), 42.5);
  input_events_value(&a.in, 0, id_of(PARAM_LFO_SYNC_RATE), 17);
  input_events_value(&a.in, 0, id_of(PARAM_BYPASS), 1);
  a.run(test_signal(64));
  const std::vector<uint8_t> whole = save(&a);
  // Hosts may take or give one byte at a time.
  EXPECT_EQ(whole, save(&a, 1));
  EXPECT_EQ(whole, save(&a, 1000));
  float got[32];
  values_of(whole, got);
  EXPECT_EQ(42.5f, got[PARAM_MIX]);
  EXPECT_EQ(17.0f, got[PARAM_LFO_SYNC_RATE]);
  EXPECT_EQ(1.0f, got[PARAM_BYPASS]);
  for (uint64_t per_call : {uint64_t{1}, uint64_t{7}, UINT64_MAX}) {
    Instance b;
    b.start();
    ASSERT_TRUE(load(&b, whole, per_call)) << per_call;
    EXPECT_EQ(42.5, b.value(PARAM_MIX));
    EXPECT_EQ(whole, save(&b));
    // The host is asked to read the new values.
    ASSERT_FALSE(b.host.rescans.empty());
    EXPECT_EQ(uint32_t{CLAP_PARAM_RESCAN_VALUES}, b.host.rescans.back());
  }
}

// A state that only a mix glide could tell apart from an instance started with it: the mix
// smoother, gliding from the default 100 % to 80 %, settles a little short of its target and
// stays there.
void restored_values(float values[32]) {
  defaults(values);
  values[PARAM_POSITION] = 85;
  values[PARAM_MIX] = 80;
  values[PARAM_HEEL_SEX] = 10;
}

// A restore while the plug-in sounds reaches the engine whole at the next block and glides
// there, as in the other formats, rather than clicking; get_value and a save give the restored
// values at once.
TEST(ClapState, ARestoreWhileSoundingGlidesAtTheNextBlock) {
  float values[32];
  restored_values(values);
  Instance a;
  a.start();
  Reference r;
  std::vector<float> before(256);
  r.run(test_signal(256), before, 0, 256);
  a.run(test_signal(256));
  ASSERT_TRUE(load(&a, block_with("lv2", values)));
  EXPECT_EQ(85.0, a.value(PARAM_POSITION));
  float got[32];
  values_of(save(&a), got);
  EXPECT_EQ(0, memcmp(values, got, sizeof got));
  const std::vector<float> x = test_signal(4096, 256);
  for (uint32_t i = 0; i < 32; ++i) r.set(i, values[i]);
  std::vector<float> want(x.size());
  r.run(x, want, 0, x.size());
  EXPECT_TRUE(same_bits(want, a.run(x)));
}

// Until a block has sounded since activation or a reset, a restored state is where the engine
// starts: the project sounds as saved from its first sample, bit for bit an instance started
// with those values. Hosts restore before activating, or after it (and may flush in between),
// before the first block.
TEST(ClapState, ARestoreBeforeTheFirstBlockIsWhereTheEngineStarts) {
  float values[32];
  restored_values(values);
  const std::vector<uint8_t> block = block_with("clap", values);
  const std::vector<float> x = test_signal(48000);
  std::vector<float> started(x.size());
  Reference(48000, values).run(x, started, 0, x.size());
  enum When { BEFORE_ACTIVATION, AFTER_ACTIVATION, AFTER_ACTIVATION_AND_FLUSH };
  for (When when : {BEFORE_ACTIVATION, AFTER_ACTIVATION, AFTER_ACTIVATION_AND_FLUSH}) {
    Instance b;
    clap_test_host_init(&b.host);
    ASSERT_TRUE(test_plugin_create(&b.t, &b.host));
    input_events_init(&b.in);
    output_events_init(&b.out);
    if (when == BEFORE_ACTIVATION) {
      ASSERT_TRUE(load(&b, block));
    }
    ASSERT_TRUE(b.t.plugin->activate(b.t.plugin, 48000, 1, 8192));
    b.active = true;
    if (when != BEFORE_ACTIVATION) {
      ASSERT_TRUE(load(&b, block));
    }
    if (when == AFTER_ACTIVATION_AND_FLUSH) b.t.params->flush(b.t.plugin, &b.in.face, &b.out.face);
    ASSERT_TRUE(b.t.plugin->start_processing(b.t.plugin));
    EXPECT_TRUE(same_bits(started, b.run(x))) << when;
  }
  // After a reset: the engine rests on the restored values, its bands where the last block
  // left them, as the engine does when it is reset after taking them.
  Instance a;
  a.start();
  Reference r;
  std::vector<float> before(256);
  r.run(test_signal(256), before, 0, 256);
  a.run(test_signal(256));
  a.t.plugin->reset(a.t.plugin);
  ASSERT_TRUE(load(&a, block));
  for (uint32_t i = 0; i < 32; ++i) r.set(i, values[i]);
  engine_reset(&r.e);
  std::vector<float> want(x.size());
  r.run(x, want, 0, x.size());
  EXPECT_TRUE(same_bits(want, a.run(x)));
}

TEST(ClapState, StoredValuesAreConditionedLikeHostValues) {
  float values[32];
  defaults(values);
  values[PARAM_BYPASS] = 0.7f;
  values[PARAM_POSITION] = 150;
  values[PARAM_LFO_SYNC_RATE] = 3.5f;
  values[PARAM_MID_ON] = 0.2f;
  values[PARAM_ENV_RELEASE] = -4;
  Instance a;
  a.start();
  ASSERT_TRUE(load(&a, block_with("vst3", values)));
  float got[32];
  values_of(save(&a), got);
  EXPECT_EQ(1.0f, got[PARAM_BYPASS]);
  EXPECT_EQ(100.0f, got[PARAM_POSITION]);
  EXPECT_EQ(4.0f, got[PARAM_LFO_SYNC_RATE]);
  EXPECT_EQ(0.0f, got[PARAM_MID_ON]);
  EXPECT_EQ(1.0f, got[PARAM_ENV_RELEASE]);
}

// Blocks refused whole and streams that fail or lie: the call fails, nothing changes.
TEST(ClapState, RefusedBlocksAndFaultyStreamsChangeNothing) {
  Instance a;
  a.start();
  input_events_value(&a.in, 0, id_of(PARAM_MIX), 42);
  a.run(test_signal(64));
  const std::vector<uint8_t> before = save(&a);
  float values[32];
  defaults(values);
  values[PARAM_MIX] = 7;
  const std::vector<uint8_t> good = block_with("vst3", values);
  float with_nan[32];
  defaults(with_nan);
  with_nan[PARAM_LFO_SKEW] = NAN;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case blocks[] = {
      {"empty", {}},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"garbage", std::vector<uint8_t>(6144, 0x41)},
      {"a NaN value", block_with("lv2", with_nan)},
  };
  for (const Case& c : blocks) EXPECT_FALSE(load(&a, c.bytes)) << c.what;
  // A good block through streams that break.
  InStream s;
  in_stream_init(&s, good, 100);
  s.fail_at = 300;
  EXPECT_FALSE(a.t.state->load(a.t.plugin, &s.face));
  in_stream_init(&s, good, 100);
  s.lie = true;  // claims more bytes than it gave
  EXPECT_FALSE(a.t.state->load(a.t.plugin, &s.face));
  EXPECT_FALSE(a.t.state->load(a.t.plugin, nullptr));
  a.run(test_signal(64));
  EXPECT_EQ(42.0, a.value(PARAM_MIX));
  EXPECT_EQ(before, save(&a));
  EXPECT_TRUE(a.host.rescans.empty());
  // A host that takes nothing, or fails midway, fails the save instead of hanging it.
  OutStream o;
  out_stream_init(&o, 0);
  EXPECT_FALSE(a.t.state->save(a.t.plugin, &o.face));
  out_stream_init(&o, 64);
  o.fail_after = 128;
  EXPECT_FALSE(a.t.state->save(a.t.plugin, &o.face));
  EXPECT_EQ(128u, o.bytes.size());
  EXPECT_FALSE(a.t.state->save(a.t.plugin, nullptr));
}

// Before any activation a save holds rate 0 and the defaults, as in the other formats.
TEST(ClapState, SaveBeforeActivation) {
  ClapTestHost h;
  clap_test_host_init(&h);
  TestPlugin t;
  ASSERT_TRUE(test_plugin_create(&t, &h));
  OutStream s;
  out_stream_init(&s);
  ASSERT_TRUE(t.state->save(t.plugin, &s.face));
  float got[32], want[32];
  defaults(want);
  values_of(s.bytes, got);
  EXPECT_EQ(0, memcmp(want, got, sizeof got));
  test_plugin_destroy(&t, false);
}

}  // namespace

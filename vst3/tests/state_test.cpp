// State save and restore through our own IBStream: what a save holds, what a restore
// accepts and how it is conditioned, and what a faulty stream does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host.h"
#include "state/state_archive.h"
#include "state/state_block.h"
#include "state/state_map.h"

namespace {

class State : public ::testing::Test {
 protected:
  void SetUp() override {
    module = host_shared_module();
    ASSERT_NE(nullptr, module) << "cannot load " << host_module_path();
    p = processor_new(module);
    ASSERT_NE(nullptr, p.component);
    changes_init(&in);
  }
  void TearDown() override { processor_delete(&p); }

  void block(HostProcessor* q, int32_t n = 64) {
    static float buffer[8192];
    processor_run(q, {buffer, buffer, n, &in, nullptr, nullptr});
    changes_init(&in);
  }

  static void values_of(const std::vector<uint8_t>& b, float values[32]) {
    ASSERT_EQ(0, state_block_accept(b.data(), b.size(), values));
  }

  // The info entry key of a saved block, as bytes.
  static std::vector<uint8_t> info_of(const std::vector<uint8_t>& b, const char* key) {
    state_archive a;
    EXPECT_EQ(0, state_archive_load(&a, b.data(), b.size()));
    uint64_t length = 0;
    const void* v = state_map_find(a.info, key, strlen(key), &length);
    std::vector<uint8_t> out;
    if (v) out.assign(static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + length);
    state_archive_free(&a);
    return out;
  }

  HostModule* module = nullptr;
  HostProcessor p{};
  HostChanges in;
};

// A block built from chosen values, as another program version or the other format might.
std::vector<uint8_t> block_with(const float values[32], const char* format = "lv2") {
  size_t size = 0;
  uint8_t* b = state_block_save(format, 44100, values, &size);
  std::vector<uint8_t> out(b, b + size);
  free(b);
  return out;
}

void defaults(float values[32]) {
  for (uint32_t i = 0; i < 32; ++i) values[i] = static_cast<float>(param_input_ranges[i].def);
}

TEST_F(State, SaveBeforeActivationHoldsRateZeroAndTheDefaults) {
  const std::vector<uint8_t> saved = processor_save(&p);
  ASSERT_FALSE(saved.empty());
  EXPECT_EQ(6144u, saved.size());
  float values[32];
  values_of(saved, values);
  for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(static_cast<float>(param_input_ranges[i].def), values[i]) << i;
  const std::vector<uint8_t> rate = info_of(saved, "sample_rate");
  ASSERT_EQ(4u, rate.size());
  float r;
  memcpy(&r, rate.data(), 4);
  EXPECT_EQ(0.0f, r);
  const std::vector<uint8_t> format = info_of(saved, "format");
  EXPECT_EQ("vst3", std::string(format.begin(), format.end()));

  processor_start(&p, 96000);
  memcpy(&r, info_of(processor_save(&p), "sample_rate").data(), 4);
  EXPECT_EQ(96000.0f, r);
}

TEST_F(State, ARestoredBlockReachesTheEngineWholeOnTheNextBlock) {
  processor_start(&p, 48000);
  const double settings[][2] = {{PARAM_POSITION, 0.3}, {PARAM_BYPASS, 1}, {PARAM_LFO_SYNC_RATE, 0.5},
                                {PARAM_ENV_ATTACK, 0.25}, {PARAM_MID_ON, 1}, {PARAM_LFO_BIAS, 0.1}};
  for (const auto& s : settings) changes_add(&in, param_id(static_cast<uint32_t>(s[0])), 0, s[1]);
  block(&p);
  const std::vector<uint8_t> saved = processor_save(&p);

  HostProcessor fresh = processor_new(module);
  processor_start(&fresh, 48000);
  ASSERT_EQ(VST3_OK, processor_load(&fresh, saved));
  float want[32], got[32];
  values_of(saved, want);
  // Saved again before any block: the restored set, not the engine's old values.
  values_of(processor_save(&fresh), got);
  EXPECT_EQ(0, memcmp(want, got, sizeof want));
  block(&fresh, 0);
  values_of(processor_save(&fresh), got);
  EXPECT_EQ(0, memcmp(want, got, sizeof want));
  EXPECT_EQ(1.0f, got[PARAM_BYPASS]);
  processor_delete(&fresh);
}

TEST_F(State, RestoreConditionsStoredValuesLikeHostValues) {
  float values[32];
  defaults(values);
  values[PARAM_BYPASS] = 0.7f;
  values[PARAM_POSITION] = 150;
  values[PARAM_LFO_SYNC_RATE] = 3.5f;
  values[PARAM_MID_ON] = 0.2f;
  values[PARAM_ENV_RELEASE] = -4;
  processor_start(&p, 48000);
  ASSERT_EQ(VST3_OK, processor_load(&p, block_with(values)));  // written by the LV2 plug-in
  block(&p);
  float got[32];
  values_of(processor_save(&p), got);
  EXPECT_EQ(1.0f, got[PARAM_BYPASS]);
  EXPECT_EQ(100.0f, got[PARAM_POSITION]);
  EXPECT_EQ(4.0f, got[PARAM_LFO_SYNC_RATE]);
  EXPECT_EQ(0.0f, got[PARAM_MID_ON]);
  EXPECT_EQ(1.0f, got[PARAM_ENV_RELEASE]);
}

// Blocks that must be refused whole, leaving every parameter as it was.
TEST_F(State, RefusesForeignOrBrokenBlocksWithNothingChanged) {
  processor_start(&p, 48000);
  changes_add(&in, param_id(PARAM_MIX), 0, 0.42);
  block(&p);
  const std::vector<uint8_t> before = processor_save(&p);
  float values[32];
  defaults(values);
  const std::vector<uint8_t> good = block_with(values);

  // A complete block whose id is "korvo-yawpa" followed by one more byte.
  std::vector<uint8_t> foreign;
  {
    state_archive a;
    ASSERT_EQ(0, state_archive_init(&a));
    ASSERT_EQ(0, state_map_insert(a.info, "id", 2, "korvo-yawpax", 12));
    for (uint32_t i = 0; i < 32; ++i)
      ASSERT_EQ(0, state_map_insert(a.parameters, param_state_keys[i], strlen(param_state_keys[i]), &values[i], 4));
    size_t size = 0;
    uint8_t* b = state_archive_build(&a, &size);
    ASSERT_NE(nullptr, b);
    foreign.assign(b, b + size);
    free(b);
    state_archive_free(&a);
  }
  float with_nan[32];
  defaults(with_nan);
  with_nan[PARAM_LFO_SKEW] = NAN;
  std::vector<uint8_t> truncated(good.begin(), good.begin() + 1000);
  std::vector<uint8_t> garbage(6144, 0x41);
  const std::vector<uint8_t>* refused[] = {&foreign, &truncated, &garbage};
  for (const std::vector<uint8_t>* b : refused) EXPECT_EQ(VST3_FALSE, processor_load(&p, *b));
  // The builder stores any float, NaN included; the reader refuses it.
  const std::vector<uint8_t> nan_block = block_with(with_nan);
  EXPECT_EQ(VST3_FALSE, processor_load(&p, nan_block));
  EXPECT_EQ(VST3_FALSE, processor_load(&p, {}));  // an empty stream
  block(&p);
  EXPECT_EQ(before, processor_save(&p));
}

TEST_F(State, FaultyStreamsFailTheCall) {
  processor_start(&p, 48000);
  EXPECT_EQ(VST3_FALSE, p.component->table->get_state(p.component, nullptr));
  EXPECT_EQ(VST3_FALSE, p.component->table->set_state(p.component, nullptr));

  const std::vector<uint8_t> saved = processor_save(&p);
  MemoryStream s;
  stream_init(&s);
  s.bytes = saved;
  s.short_read_by = 1;  // reports success, delivers one byte less
  EXPECT_EQ(VST3_FALSE, p.component->table->set_state(p.component, stream_face(&s)));
  stream_init(&s);
  s.bytes = saved;
  s.fail_seek = 1;
  EXPECT_EQ(VST3_FALSE, p.component->table->set_state(p.component, stream_face(&s)));

  // A stream that takes only part of the block: the call fails, the stream holds a prefix.
  stream_init(&s);
  s.write_limit = 100;
  EXPECT_EQ(VST3_FALSE, p.component->table->get_state(p.component, stream_face(&s)));
  EXPECT_EQ(100u, s.bytes.size());

  // Saving writes at the stream's position, without seeking back.
  stream_init(&s);
  s.bytes.assign(10, 0xEE);
  s.position = 10;
  ASSERT_EQ(VST3_OK, p.component->table->get_state(p.component, stream_face(&s)));
  EXPECT_EQ(10 + saved.size(), s.bytes.size());
  EXPECT_EQ(0, memcmp(s.bytes.data() + 10, saved.data(), saved.size()));
}

}  // namespace

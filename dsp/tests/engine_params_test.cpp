// The engine's preparation and parameter entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dsp/engine.h"
#include "dsp/smoothing.h"
#include "engine_fixture.h"

namespace {

// Checks how parameter values reach the engine's fields, how cutoffs become smoothing poles, and
// what a reset clears or keeps. Most engine tests start from make_engine, change something through
// the public calls and then read the Engine's fields directly, so renaming or rescaling a field
// shows up here. The smoothing tests call the one-pole helpers without an engine.
TEST(EngineParameters, OutOfRangeIndexChangesNothing) {
  Engine e = make_engine(48000);
  Engine before = e;
  engine_set_parameter(&e, 40, 12.0f);
  // 32 is the first index past the inputs, so read-only outputs must be refused as well as indices
  // outside the table.
  engine_set_parameter(&e, 32, 12.0f);
  EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0);
}

// One table row: the pointer to member lets a single loop check different float fields of Engine.
struct FieldCase {
  uint32_t index;
  float plain;
  float Engine::*field;
  float expected;
};

TEST(EngineParameters, ValuesReachTheirFields) {
  const FieldCase cases[] = {
      {PARAM_POSITION, 30, &Engine::position, 0.3f},
      {PARAM_MIX, 40, &Engine::mix_target, 0.4f},
      {PARAM_LFO_SKEW, -100, &Engine::lfo_skew, 0.001f},
      {PARAM_LFO_SKEW, 100, &Engine::lfo_skew, 0.999f},
      {PARAM_LFO_SKEW, 0, &Engine::lfo_skew, 0.5f},
      {PARAM_LFO_SYNC_PHASE, 360, &Engine::lfo_sync_offset, 0.0f},
      {PARAM_LFO_SYNC_PHASE, -90, &Engine::lfo_sync_offset, 0.75f},
      {PARAM_LFO_SYNC_PHASE, 90, &Engine::lfo_sync_offset, 0.25f},
      {PARAM_LFO_AMOUNT, 100, &Engine::lfo_depth, 0.5f},
      {PARAM_ENV_AMOUNT, -100, &Engine::env_depth, -50.0f},
      {PARAM_BYPASS, 1, &Engine::bypass_target, 0.0f},
      {PARAM_BYPASS, NAN, &Engine::bypass_target, 1.0f},  // NaN: not bypassed
      {PARAM_LFO_ON, NAN, &Engine::lfo_on, 0.0f},          // NaN: off
      {PARAM_ENV_ON, 1, &Engine::env_on, 1.0f},
  };
  // A fresh engine per row keeps one case from affecting the next, since several rows set the same
  // parameter.
  for (const FieldCase& c : cases) {
    Engine e = make_engine(48000);
    engine_set_parameter(&e, c.index, c.plain);
    EXPECT_NEAR(e.*c.field, c.expected, 1e-6f) << param_state_keys[c.index] << " = " << c.plain;
    // NaN never compares equal, not even to itself, so the stored value is checked only for
    // ordinary numbers.
    if (!std::isnan(c.plain)) {
      EXPECT_EQ(e.values[c.index], c.plain);
    }
  }
}

TEST(EngineParameters, SyncRateSelectsTheTableEntryAndFrequency) {
  Engine e = make_engine(48000);
  EXPECT_EQ(e.lfo_sync_index, 7);  // sync rate 8: one cycle per quarter note
  EXPECT_EQ(e.lfo_freq, 2.0f);     // free rate
  engine_set_parameter(&e, PARAM_LFO_SYNC, 1);
  EXPECT_EQ(e.lfo_freq, 2.0f);  // 120 BPM, one cycle per quarter note
  engine_set_parameter(&e, PARAM_LFO_SYNC_RATE, 24);
  EXPECT_EQ(e.lfo_sync_index, 23);
  // Rate 24 selects 48 cycles per quarter note; at 120 BPM, two quarters a second, that is 96 Hz.
  EXPECT_NEAR(e.lfo_freq, 96.0f, 1e-4f);
  engine_set_parameter(&e, PARAM_LFO_SYNC_RATE, NAN);  // never off the end of the table
  EXPECT_EQ(e.lfo_sync_index, 0);
}

// The changed bits decide which poles one_pole_refresh recomputes. The expected cutoffs are 1 / (2
// pi t): 1.59 Hz for 100 ms and 159.15 Hz for 1 ms.
TEST(EngineParameters, AttackAndReleaseMarkOnlyRealChanges) {
  Engine e = make_engine(48000);
  EXPECT_EQ(e.env_coeffs.changed, 0u);
  EXPECT_NEAR(e.env_coeffs.cutoff_up, 1.5915486f, 1e-6f);  // 100 ms
  EXPECT_NEAR(e.env_coeffs.m_a1_up, 0.99978459f, 1e-7f);
  engine_set_parameter(&e, PARAM_ENV_ATTACK, 100);
  EXPECT_EQ(e.env_coeffs.changed, 0u);  // the same value leaves it untouched
  engine_set_parameter(&e, PARAM_ENV_ATTACK, 1);
  EXPECT_EQ(e.env_coeffs.changed, uint32_t{ONE_POLE_CHANGED_UP});
  engine_set_parameter(&e, PARAM_ENV_RELEASE, 1000);
  // The attack bit is still set because no block has run to refresh the coefficients; the release
  // bit is added to it.
  EXPECT_EQ(e.env_coeffs.changed, uint32_t{ONE_POLE_CHANGED_UP | ONE_POLE_CHANGED_DOWN});
  EXPECT_NEAR(e.env_coeffs.cutoff_up, 159.15f, 0.01f);
  engine_set_parameter(&e, PARAM_ENV_ATTACK, 0);  // below 1e-6 ms: follows at once
  // An infinite cutoff makes one_pole_pole return 0, and a step with pole 0 lands on its input.
  EXPECT_EQ(e.env_coeffs.cutoff_up, INFINITY);
}

struct PoleCase {
  float fs;
  float cutoff;
  float pole;
};

// The rows straddle the limit in one_pole_pole: 159154944 itself still uses the formula, 2e8 and
// infinity give 0. A cutoff of 0 gives a pole of about 1, which holds the output.
TEST(Smoothing, CoefficientsFromCutoffs) {
  const PoleCase cases[] = {
      {48000, ONE_POLE_CUTOFF_50MS, 0.99957627f},
      {48000, INFINITY, 0.0f},
      {48000, 159154944.0f, 48000 * ONE_POLE_FS_TO_FS_2PI * fast_rcp(159154944.0f + 48000 * ONE_POLE_FS_TO_FS_2PI)},
      {48000, 2e8f, 0.0f},
      {44100, 0.0f, 44100 * ONE_POLE_FS_TO_FS_2PI * fast_rcp(44100 * ONE_POLE_FS_TO_FS_2PI)},
  };
  for (const PoleCase& c : cases) {
    // Floats just below 1 are about 6e-8 apart, so for the poles near 1 this tolerance demands the
    // exact float.
    EXPECT_NEAR(one_pole_pole(c.fs * ONE_POLE_FS_TO_FS_2PI, c.cutoff), c.pole, 2e-8f) << c.cutoff;
  }
}

// With x = 1000 the relative limit is a distance of 1, so 0.5 snaps and 1.5 does not. The absolute
// limit is 0.001 whatever x is.
TEST(Smoothing, StickingSnapsOnlyWithinTheThreshold) {
  const float sq = 0.001f * 0.001f;
  EXPECT_EQ(one_pole_stick_relative(1000.5f, 1000.0f, sq), 1000.0f);
  EXPECT_EQ(one_pole_stick_relative(1001.5f, 1000.0f, sq), 1001.5f);
  EXPECT_EQ(one_pole_stick_absolute(0.5009f, 0.5f, sq), 0.5f);
  EXPECT_EQ(one_pole_stick_absolute(0.502f, 0.5f, sq), 0.502f);
  EXPECT_TRUE(std::isnan(one_pole_stick_absolute(NAN, 0.5f, sq)));
}

TEST(EngineReset, ReturnsRunningStateToRestAndKeepsParameters) {
  Engine e = make_engine(48000, {{PARAM_POSITION, 30}, {PARAM_LFO_ON, 1}, {PARAM_ENV_ON, 1}});
  EXPECT_EQ(e.out_position, 30.0f);  // before any block
  const std::vector<float> in = test_signal(4800);
  run_blocks(&e, in);
  // Taken after the blocks have run, so the later comparison sees only what the reset itself
  // draws.
  const uint64_t rand_before = e.rand_state;
  engine_reset(&e);
  EXPECT_EQ(e.env_level, 0.0f);
  EXPECT_EQ(e.lfo_phase, 0.0f);
  EXPECT_EQ(e.out_position, 30.0f);
  EXPECT_EQ(e.out_lfo, 0.0f);
  EXPECT_EQ(e.sync_position, -1.0);
  EXPECT_NE(e.rand_state, rand_before);  // a fresh hold value was drawn, the generator runs on
  EXPECT_EQ(e.values[PARAM_POSITION], 30.0f);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(e.band_states[b].bp_z1, 0.0f);
    // With the state already at its target, no glide is left over from the earlier audio.
    EXPECT_EQ(e.bands[b].cutoff_state, e.bands[b].cutoff);
  }
}

// A new sample rate on a later activation must retune the 50 ms smoothers too.
TEST(EngineReset, ANewSampleRateRetunesEverySmoother) {
  Engine e = make_engine(44100);
  engine_set_sample_rate(&e, 96000);
  engine_reset(&e);
  // The reference never ran at 44100. Poles depend on the sample rate, so one left over from the
  // first activation would differ, and exact equality is fair because both engines compute from
  // the same inputs.
  const Engine fresh = make_engine(96000);
  EXPECT_EQ(e.mix_coeffs.m_a1_up, fresh.mix_coeffs.m_a1_up);
  EXPECT_EQ(e.bypass_coeffs.m_a1_up, fresh.bypass_coeffs.m_a1_up);
  EXPECT_EQ(e.env_coeffs.m_a1_down, fresh.env_coeffs.m_a1_down);
  EXPECT_EQ(e.bands[1].smooth.m_a1_up, fresh.bands[1].smooth.m_a1_up);
}

}  // namespace

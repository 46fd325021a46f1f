// Block processing: transport, modulation, mix, bypass and the output values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dsp/engine.h"
#include "engine_fixture.h"

namespace {

// All modulators run, yet the result must be exactly zero: they may move the filters but must not
// leak into the audio.
TEST(Process, SilenceInGivesSilenceOut) {
  Engine e = make_engine(48000, {{PARAM_LFO_ON, 1}, {PARAM_ENV_ON, 1}, {PARAM_MID_ON, 1}});
  const std::vector<float> out = run_blocks(&e, std::vector<float>(48000, 0.0f));
  for (float y : out) ASSERT_EQ(y, 0.0f);
}

TEST(Process, InPlaceEqualsSeparateBuffers) {
  Engine a = make_engine(44100, {{PARAM_LFO_ON, 1}, {PARAM_ENV_ON, 1}, {PARAM_MIX, 70}});
  // The copy carries the complete state, so both engines start alike and only the buffers differ.
  Engine b = a;
  const std::vector<float> in = test_signal(10000);
  std::vector<float> separate(in.size()), in_place = in;
  engine_process(&a, in.data(), separate.data(), static_cast<uint32_t>(in.size()));
  // Input and output share one buffer, so the results agree only if no input sample is read after
  // its slot has been overwritten.
  engine_process(&b, in_place.data(), in_place.data(), static_cast<uint32_t>(in.size()));
  EXPECT_EQ(std::memcmp(separate.data(), in_place.data(), in.size() * sizeof(float)), 0);
}

TEST(Process, EmptyBlockAppliesTransportAndRefreshesWithoutWriting) {
  Engine e = make_engine(48000, {{PARAM_LFO_SYNC, 1}});
  TransportInfo t{};
  t.valid = TRANSPORT_ROLLING | TRANSPORT_TEMPO | TRANSPORT_POSITION;
  t.rolling = 1, t.tempo = 60, t.position = 1.5;
  engine_apply_transport(&e, &t);
  engine_set_parameter(&e, PARAM_ENV_ATTACK, 1);
  const float outs[4] = {e.out_position, e.out_lfo_phase, e.out_lfo, e.out_env};
  float canary = 42.0f;
  // With a count of zero the single float stands in for both buffers, and any write would change
  // it.
  engine_process(&e, &canary, &canary, 0);
  EXPECT_EQ(canary, 42.0f);
  // The position of 1.5 at one cycle per quarter note leaves half a cycle.
  EXPECT_NEAR(e.lfo_phase, 0.4999940f, 1e-7f);  // re-phased
  EXPECT_EQ(e.env_coeffs.changed, 0u);           // refreshed
  EXPECT_EQ(e.inc_target, e.period * 1.0f);      // 60 BPM: 1 Hz reached the increment
  const float after[4] = {e.out_position, e.out_lfo_phase, e.out_lfo, e.out_env};
  // The reported values belong to the last processed sample, so a block without samples must keep
  // them.
  EXPECT_EQ(std::memcmp(outs, after, sizeof outs), 0);
}

TEST(Process, DefaultsHoldThePedalHalfway) {
  Engine e = make_engine(48000);
  const std::vector<float> in = test_signal(4800);
  std::vector<float> out(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    // Blocks of one sample let the reported position be checked after each sample, not just at the
    // end of a block.
    engine_process(&e, &in[i], &out[i], 1);
    ASSERT_EQ(e.out_position, 50.0f);
  }
  for (int b = 0; b < 3; ++b) {
    // Halfway between the heel and toe settings' own tunings (in the exponent).
    Engine h = make_engine(48000, {{PARAM_POSITION, 0}}), t = make_engine(48000, {{PARAM_POSITION, 100}});
    engine_process(&h, in.data(), out.data(), 1);
    engine_process(&t, in.data(), out.data(), 1);
    // The settings blend in the exponent, so the middle is the geometric mean: between 400 and 900
    // Hz it would be 600, not 650. The tolerance of 0.2 % leaves room for the fast power of two.
    EXPECT_NEAR(e.bands[b].cutoff, std::sqrt(h.bands[b].cutoff * t.bands[b].cutoff),
                e.bands[b].cutoff * 2e-3f);
  }
}

TEST(Process, ModulationIsClampedToThePedal) {
  // A bias of 100 keeps the LFO at or above zero, so with the pedal already at 100 it can only
  // push past the end.
  Engine e = make_engine(48000, {{PARAM_POSITION, 100}, {PARAM_LFO_ON, 1}, {PARAM_LFO_WAVEFORM, 4},
                                 {PARAM_LFO_BIAS, 100}, {PARAM_LFO_AMOUNT, 60}});
  const std::vector<float> in = test_signal(512);
  run_blocks(&e, in);
  // Makes sure that the LFO really pushes upwards; otherwise the position would be 100 without any
  // clamping.
  EXPECT_GT(e.out_lfo, 0.0f);
  EXPECT_EQ(e.out_position, 100.0f);
}

TEST(Process, EnvelopeOutputIsReportedUnlimited) {
  Engine e = make_engine(48000, {{PARAM_ENV_ON, 1}});
  run_blocks(&e, std::vector<float>(48000, 0.05f));
  // At full amount a level of 0.02 fills the range, so 0.05 reports 2.5 while the pedal itself
  // stops at 100.
  EXPECT_NEAR(e.out_env, 2.5f, 1e-3f);
  EXPECT_EQ(e.out_position, 100.0f);
}

TEST(Process, BypassCrossFadesToDryWhileEverythingRuns) {
  const float fs = 48000;
  Engine e = make_engine(fs, {{PARAM_LFO_ON, 1}});
  const std::vector<float> in = test_signal(48000);
  // Runs 100 ms without bypass first, so that the fade starts from a working wet signal.
  run_blocks(&e, std::vector<float>(in.begin(), in.begin() + 4800));
  engine_set_parameter(&e, PARAM_BYPASS, 1);
  float positions[2], gains[2];
  uint32_t at = 4800;
  for (int k = 0; k < 2; ++k) {
    std::vector<float> out(2400);  // 50 ms: one time constant each
    engine_process(&e, in.data() + at, out.data(), 2400);
    at += 2400;
    positions[k] = e.out_position;
    gains[k] = e.bypass_smoothed;
  }
  // A 50 ms time constant leaves e^-1 of the wet gain after 50 ms and e^-2 after 100 ms
  // (within 2 %: the fast reciprocal shortens it slightly).
  EXPECT_NEAR(-std::log(gains[0]), 1.0, 0.02);
  // Taking the logarithm turns the remaining gain into elapsed time constants: 1 after the first
  // block, 2 after the second.
  EXPECT_NEAR(-std::log(gains[1]), 2.0, 0.04);
  EXPECT_NE(positions[0], positions[1]);  // the LFO keeps moving the pedal
  std::vector<float> out(48000 - at);
  engine_process(&e, in.data() + at, out.data(), static_cast<uint32_t>(out.size()));
  // The remaining 38400 samples are 16 more time constants, which leaves a negligible wet share.
  // Only the last 100 samples are compared because the earlier ones still contain the fade.
  for (size_t i = out.size() - 100; i < out.size(); ++i) EXPECT_NEAR(out[i], in[at + i], 1e-5f);
}

TEST(Process, MixZeroGoesDry) {
  Engine e = make_engine(48000, {{PARAM_MIX, 0}});
  e.mix_smoothed = 1.0f;  // as after a move from full wet
  const std::vector<float> in = test_signal(48000);
  const std::vector<float> out = run_blocks(&e, in);
  // Sample 10 is still mostly wet, which shows that the mix glides to its target instead of
  // jumping.
  EXPECT_GT(std::fabs(out[10] - in[10]), 1e-3f);
  for (size_t i = 47900; i < in.size(); ++i) EXPECT_NEAR(out[i], in[i], 1e-6f);
}

// The valid bits tell which of the other inputs count; a field without its bit must not influence
// the result.
struct TransportCase {
  const char* name;
  uint32_t valid;
  uint8_t rolling;
  float speed;
  float expected_rate_factor;
  uint8_t expected_rolling;
};

TEST(Transport, RateFactorFromRollingAndSpeed) {
  const TransportCase cases[] = {
      {"rolling at double speed", TRANSPORT_ROLLING | TRANSPORT_SPEED, 1, 2.0f, 2.0f, 1},
      {"only playing", TRANSPORT_ROLLING, 1, 0, 1.0f, 1},
      {"only stopped", TRANSPORT_ROLLING, 0, 0, 1.0f, 0},
      {"speed 0 while rolling freezes", TRANSPORT_ROLLING | TRANSPORT_SPEED, 1, 0.0f, 0.0f, 1},
      {"speed alone implies rolling", TRANSPORT_SPEED, 0, 0.5f, 0.5f, 1},
      {"speed 0 alone stops", TRANSPORT_SPEED, 1, 0.0f, 1.0f, 0},
  };
  for (const TransportCase& c : cases) {
    Engine e = make_engine(48000, {{PARAM_LFO_SYNC, 1}});
    TransportInfo t{};
    t.valid = c.valid | TRANSPORT_TEMPO;
    t.rolling = c.rolling, t.speed = c.speed, t.tempo = 120;
    engine_apply_transport(&e, &t);
    EXPECT_EQ(e.rate_factor, c.expected_rate_factor) << c.name;
    EXPECT_EQ(e.rolling, c.expected_rolling) << c.name;
    // At 120 BPM one cycle per quarter note is 2 Hz, which the factor then scales. Speed 0 while
    // rolling therefore gives 0 Hz and freezes the LFO, while a stopped transport keeps the factor
    // at 1 and the LFO running at the tempo.
    EXPECT_EQ(e.lfo_freq, 2.0f * c.expected_rate_factor) << c.name;
  }
}

// The sources are tried in order: the position itself, then beat with denominator, then bar and
// beat within the bar. Beats are converted to quarter notes by 4 / denominator, so beat 12 of
// eighths is 12 * 4 / 8 = 6.
TEST(Transport, SongPositionFromTheFirstFieldsAvailable) {
  struct Case {
    uint32_t valid;
    double expected;
  } cases[] = {
      {TRANSPORT_POSITION | TRANSPORT_BEAT | TRANSPORT_DENOMINATOR, 5.25},
      {TRANSPORT_BEAT | TRANSPORT_DENOMINATOR, 6.0},  // beat 12 of eighths
      {TRANSPORT_NUMERATOR | TRANSPORT_DENOMINATOR | TRANSPORT_BAR | TRANSPORT_BAR_BEAT, 9.0},  // (2*7 + 4) / 2
      {TRANSPORT_BEAT, -1.0},  // not enough: left as it was
  };
  for (const Case& c : cases) {
    Engine e = make_engine(48000);
    TransportInfo t{};
    t.valid = c.valid | TRANSPORT_ROLLING;
    // All fields are filled in for each case, with values that lead to different positions, so the
    // result shows which source was used and that fields without a valid bit are ignored.
    t.rolling = 1, t.position = 5.25, t.beat = 12, t.denominator = 8, t.numerator = 7, t.bar = 2, t.bar_beat = 4;
    engine_apply_transport(&e, &t);
    EXPECT_EQ(e.sync_position, c.expected) << c.valid;
    t.rolling = 0;  // stopped: no position is taken
    Engine f = make_engine(48000);
    engine_apply_transport(&f, &t);
    // -1 means that no position is waiting to be applied.
    EXPECT_EQ(f.sync_position, -1.0);
  }
}

}  // namespace

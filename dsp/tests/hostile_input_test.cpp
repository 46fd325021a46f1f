// Hostile values from a host: non-finite and absurd input samples, a reset after them, and
// non-finite tempo and speed. Nothing may turn the output non-finite for good.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/engine.h"
#include "scenarios.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Everything that keeps state moving: LFO, envelope (short release), mid setting, mix.
Engine make_busy_engine() {
  return make_engine(48000, {{PARAM_LFO_ON, 1}, {PARAM_LFO_WAVEFORM, 1.5f}, {PARAM_ENV_ON, 1},
                             {PARAM_ENV_RELEASE, 10}, {PARAM_MID_ON, 1}, {PARAM_MIX, 80}});
}

bool all_finite(const std::vector<float>& v) {
  for (float y : v) {
    if (!std::isfinite(y)) return false;
  }
  return true;
}

bool outputs_finite(const Engine& e) {
  return std::isfinite(e.out_position) && std::isfinite(e.out_lfo_phase) && std::isfinite(e.out_lfo) &&
         std::isfinite(e.out_env);
}

// Runs in blocks of 37 (odd, so that samples land at every position of the fast path's
// groups) with either processing path.
std::vector<float> run_with(ProcessFn process, Engine* e, const std::vector<float>& in) {
  std::vector<float> out(in.size());
  for (size_t at = 0; at < in.size(); at += 37) {
    const uint32_t n = static_cast<uint32_t>(in.size() - at < 37 ? in.size() - at : 37);
    process(e, in.data() + at, out.data() + at, n);
  }
  return out;
}

constexpr ProcessFn kPaths[] = {engine_process, engine_process_reference};

TEST(HostileInput, OutOfRangeSamplesCountAsSilence) {
  const struct {
    const char* name;
    float value;
    uint32_t count;
  } cases[] = {
      {"NaN", kNaN, 1},          {"+inf", kInf, 1},           {"-inf", -kInf, 1},
      {"1e30", 1e30f, 1},        {"FLT_MAX", FLT_MAX, 1},     {"-FLT_MAX", -FLT_MAX, 1},
      {"2^64", 18446744073709551616.0f, 1}, {"NaN burst", kNaN, 300}, {"-inf burst", -kInf, 300},
  };
  const std::vector<float> signal = test_signal(24000);
  for (const auto& c : cases) {
    std::vector<float> hostile = signal, silenced = signal;
    for (uint32_t i = 2000; i < 2000 + c.count; ++i) hostile[i] = c.value, silenced[i] = 0.0f;
    for (ProcessFn process : kPaths) {
      Engine a = make_busy_engine(), b = a;
      const std::vector<float> out = run_with(process, &a, hostile);
      const std::vector<float> expected = run_with(process, &b, silenced);
      EXPECT_TRUE(all_finite(out)) << c.name;
      EXPECT_TRUE(outputs_finite(a)) << c.name;
      EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0) << c.name;
    }
  }
}

// The largest samples still taken in must not overflow any state: the output stays finite and
// returns to what it would have been without them.
TEST(HostileInput, HugeFiniteBurstDecays) {
  const std::vector<float> signal = test_signal(96000);
  std::vector<float> loud = signal;
  const float largest = std::nextafter(18446744073709551616.0f, 0.0f);  // just below 2^64
  for (uint32_t i = 2000; i < 2300; ++i) loud[i] = (i & 1) ? largest : -largest;
  for (ProcessFn process : kPaths) {
    Engine a = make_busy_engine(), b = a;
    const std::vector<float> out = run_with(process, &a, loud);
    const std::vector<float> clean = run_with(process, &b, signal);
    EXPECT_TRUE(all_finite(out));
    for (size_t i = out.size() - 100; i < out.size(); ++i) ASSERT_NEAR(out[i], clean[i], 1e-4f) << i;
  }
}

TEST(HostileInput, ResetRebuildsFromFiniteTargets) {
  const std::vector<float> signal = test_signal(4800);
  std::vector<float> poisoned = signal;
  poisoned[100] = kNaN;
  // Whatever a block once left behind, and bands whose targets were left non-finite by it.
  const struct {
    const char* name;
    bool corrupt_targets;
  } cases[] = {{"reset after a NaN sample", false}, {"reset with non-finite band targets", true}};
  for (const auto& c : cases) {
    Engine e = make_busy_engine();
    run_blocks(&e, poisoned);
    if (c.corrupt_targets) {
      for (svf_coeffs& b : e.bands) b.cutoff = kNaN, b.q = kInf;
    }
    engine_reset(&e);
    const std::vector<float> out = run_blocks(&e, signal);
    EXPECT_TRUE(all_finite(out)) << c.name;
    EXPECT_TRUE(outputs_finite(e)) << c.name;
    for (const svf_coeffs& b : e.bands) EXPECT_TRUE(std::isfinite(b.cutoff_state) && std::isfinite(b.kbl)) << c.name;
    EXPECT_NE(out.back(), 0.0f) << c.name;
  }
}

// A careless caller's NaN pedal position parks the pedal at the heel instead of poisoning
// the band tunings; a sane position afterwards is followed again.
TEST(HostileInput, NaNPedalDoesNotReachTheTuning) {
  const std::vector<float> signal = test_signal(9600);
  Engine e = make_busy_engine();
  engine_set_parameter(&e, PARAM_POSITION, kNaN);
  EXPECT_TRUE(all_finite(run_blocks(&e, signal)));
  engine_set_parameter(&e, PARAM_POSITION, 30);
  EXPECT_TRUE(all_finite(run_blocks(&e, signal)));
  for (const svf_coeffs& b : e.bands) EXPECT_TRUE(std::isfinite(b.cutoff_state));
  EXPECT_TRUE(outputs_finite(e));
}

TEST(HostileInput, TransportKeepsTheLastSaneTempoAndSpeed) {
  const struct {
    const char* name;
    uint32_t valid;
    float tempo;
    float speed;
    float expected_tempo;
    float expected_speed;
  } cases[] = {
      {"tempo NaN", TRANSPORT_TEMPO, kNaN, 0, 100, 1.5f},
      {"tempo +inf (1e300 as a float)", TRANSPORT_TEMPO, static_cast<float>(1e300), 0, 100, 1.5f},
      {"tempo -inf", TRANSPORT_TEMPO, -kInf, 0, 100, 1.5f},
      {"tempo 0", TRANSPORT_TEMPO, 0, 0, 100, 1.5f},
      {"tempo negative", TRANSPORT_TEMPO, -120, 0, 100, 1.5f},
      {"tempo tiny but positive", TRANSPORT_TEMPO, 1e-3f, 0, 1e-3f, 1.5f},
      {"speed NaN", TRANSPORT_SPEED, 0, kNaN, 100, 1.5f},
      {"speed +inf", TRANSPORT_SPEED, 0, kInf, 100, 1.5f},
      {"speed -inf", TRANSPORT_SPEED | TRANSPORT_ROLLING, 0, -kInf, 100, 1.5f},
      {"speed backwards", TRANSPORT_SPEED, 0, -1, 100, -1},
      {"speed huge: the rate overflows", TRANSPORT_SPEED, 0, 1e37f, 100, 1e37f},
  };
  const std::vector<float> signal = test_signal(4800);
  for (const auto& c : cases) {
    Engine e = make_engine(48000, {{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_LFO_SYNC_RATE, 24}});
    TransportInfo t{};
    t.valid = TRANSPORT_ROLLING | TRANSPORT_TEMPO | TRANSPORT_SPEED;
    t.rolling = 1, t.tempo = 100, t.speed = 1.5f;
    engine_apply_transport(&e, &t);
    run_blocks(&e, signal);
    t.valid = c.valid, t.tempo = c.tempo, t.speed = c.speed;
    engine_apply_transport(&e, &t);
    EXPECT_EQ(e.tempo, c.expected_tempo) << c.name;
    EXPECT_EQ(e.speed, c.expected_speed) << c.name;
    EXPECT_EQ(e.rolling, 1) << c.name;
    EXPECT_TRUE(std::isfinite(e.lfo_freq)) << c.name;
    EXPECT_TRUE(all_finite(run_blocks(&e, signal))) << c.name;
    EXPECT_TRUE(outputs_finite(e)) << c.name;
  }
}

}  // namespace

// The LFO: rate, phase and re-phasing, skew and the shape morph.
#include "dsp/lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine_fixture.h"

namespace {

struct ShapeCase {
  float w;
  float q;
  float hold;
  float v;
};

TEST(Lfo, ShapesAtTheirPoints) {
  const ShapeCase cases[] = {
      {1.0f, 0.0f, 0, -1.0f},   {1.0f, 0.25f, 0, 0.0f}, {1.0f, 0.5f, 0, 1.0f},   // sine
      {1.0f, 0.125f, 0, -0.6963f},                                                // ... its cubic
      {2.0f, 0.125f, 0, -0.5f}, {2.0f, 0.5f, 0, 1.0f},   {2.0f, 0.75f, 0, 0.0f},  // triangle
      {1.5f, 0.125f, 0, -0.59815f},                                               // halfway
      {2.5f, 0.0f, 0, -1.0f},   {2.5f, 0.125f, 0, 0.0f}, {2.5f, 0.2f, 0, 0.6f},   // slopes of 8
      {2.5f, 0.3f, 0, 1.0f},    {2.5f, 0.9f, 0, -1.0f},                           // clipped: a trapezoid
      {3.0f, 0.25f, 0.3f, 1.0f}, {3.0f, 0.5f, 0.3f, 0.0f}, {3.0f, 0.75f, 0.3f, -1.0f},  // square
      {3.5f, 0.25f, 0.3f, 0.65f}, {3.5f, 0.75f, 0.3f, -0.35f},  // half square, half held value
      {4.0f, 0.25f, 0.3f, 0.3f}, {4.0f, 0.75f, -0.7f, -0.7f},  // the held value alone
  };
  for (const ShapeCase& c : cases) {
    EXPECT_NEAR(lfo_shape_value(c.q, c.w, c.hold), c.v, 2e-4f) << "w " << c.w << " q " << c.q;
  }
}

TEST(Lfo, FreeRateWrapsAndDrawsAtEachWrap) {
  Engine e = make_engine(48000, {{PARAM_LFO_ON, 1}});
  EXPECT_EQ(e.inc, (1.0f / 48000.0f) * 2.0f);
  int wraps = 0, draws = 0;
  float prev_phase = e.lfo_phase, prev_hold = e.lfo_hold;
  for (int i = 0; i < 48000 + 100; ++i) {  // a little over a second: float phases drift
    lfo_tick(&e);
    wraps += e.lfo_phase < prev_phase;
    draws += e.lfo_hold != prev_hold;
    prev_phase = e.lfo_phase, prev_hold = e.lfo_hold;
  }
  EXPECT_EQ(wraps, 2);  // 2 Hz for one second
  EXPECT_EQ(draws, 2);
}

TEST(Lfo, SyncOffsetShiftsTheReportedPhaseAndTheDraw) {
  Engine e = make_engine(48000, {{PARAM_LFO_SYNC, 1}, {PARAM_LFO_SYNC_PHASE, 90}});
  e.lfo_phase = 0.9f - e.inc;
  EXPECT_NEAR(lfo_tick(&e).phase, 0.15f, 1e-6f);
  e.lfo_phase = 0.75f - e.inc * 0.5f;
  const float hold = e.lfo_hold;
  lfo_tick(&e);
  EXPECT_NE(e.lfo_hold, hold);  // the reported phase wrapped this sample
  e.lfo_phase = 0.99999f;
  const float hold2 = e.lfo_hold;
  lfo_tick(&e);  // lfo_phase wraps, the reported phase (0.25) does not
  EXPECT_EQ(e.lfo_hold, hold2);
}

TEST(Lfo, SkewMovesTheTopOfTheCycle) {
  // The top of a triangle (v = 1) comes at q = 0.5, that is at p = s.
  for (const auto& [skew, top] : {std::pair{0.0f, 0.5f}, {100.0f, 0.999f}, {-100.0f, 0.001f}, {50.0f, 0.75f}}) {
    Engine e = make_engine(1000, {{PARAM_LFO_ON, 1}, {PARAM_LFO_WAVEFORM, 2}, {PARAM_LFO_SKEW, skew},
                                  {PARAM_LFO_FREE_RATE, 1}, {PARAM_LFO_BIAS, 0}});
    float best = -2, at = -1;
    for (int i = 0; i < 1000; ++i) {
      const lfo_out o = lfo_tick(&e);
      if (o.value > best) best = o.value, at = o.phase;
    }
    EXPECT_NEAR(at, top, 0.0015f) << skew;
  }
}

TEST(Lfo, BiasAndAmountScaleTheValue) {
  Engine e = make_engine(48000, {{PARAM_LFO_ON, 1}, {PARAM_LFO_BIAS, 100}});
  float lo = 9, hi = -9;
  for (int i = 0; i < 24000; ++i) {
    const float v = lfo_tick(&e).value;
    lo = std::fmin(lo, v), hi = std::fmax(hi, v);
  }
  EXPECT_NEAR(lo, 0.0f, 1e-4f);
  EXPECT_NEAR(hi, 1.0f, 1e-4f);
  engine_set_parameter(&e, PARAM_LFO_ON, 0);
  const float phase = e.lfo_phase;
  EXPECT_EQ(lfo_tick(&e).value, 0.0f);
  EXPECT_NE(e.lfo_phase, phase);  // off, but still running
}

TEST(Lfo, ResyncToTheSongPosition) {
  Engine e = make_engine(48000, {{PARAM_LFO_SYNC, 1}});
  e.lfo_phase = 0.3f;
  e.sync_position = 1.5;  // one cycle per quarter note
  lfo_resync(&e);
  EXPECT_NEAR(e.lfo_phase, 0.4999940f, 1e-7f);
  EXPECT_EQ(e.sync_position, -1.0);
  e.sync_position = 1e300;  // whole number far beyond 2^64: phase 0, no undefined conversion
  lfo_resync(&e);
  EXPECT_EQ(e.lfo_phase, 0.0f);

  Engine free_running = make_engine(48000);
  free_running.lfo_phase = 0.3f;
  free_running.sync_position = 1.5;
  lfo_resync(&free_running);  // not synchronised: the position is only consumed
  EXPECT_EQ(free_running.lfo_phase, 0.3f);
  EXPECT_EQ(free_running.sync_position, -1.0);
}

TEST(Lfo, RetargetOnlyOnANewFrequency) {
  Engine e = make_engine(48000);
  engine_set_parameter(&e, PARAM_LFO_FREE_RATE, 4);
  EXPECT_EQ(e.inc_target, (1.0f / 48000.0f) * 2.0f);  // within a block nothing moves
  lfo_retarget(&e);
  EXPECT_EQ(e.inc_target, (1.0f / 48000.0f) * 4.0f);
  EXPECT_EQ(e.lfo_freq_prev, 4.0f);
}

}  // namespace

namespace {

// The fast path's phase wrap is fast_frac bit for bit: at the ends of its short range, just
// inside and outside them, signed zeros, far outside, and densely across the range.
TEST(Lfo, PhaseWrapIsFastFracBitForBit) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> ys = {-0.0f, 0.0f, -1.0f, 1.0f, 2.0f, -2.0f, std::nextafter(-1.0f, -2.0f),
                           std::nextafter(2.0f, 0.0f), std::nextafter(1.0f, 0.0f), std::nextafter(0.0f, -1.0f),
                           -1e-30f, 1e-30f, 5.5f, -7.25f, 3e34f, -3e34f, inf, -inf,
                           std::numeric_limits<float>::quiet_NaN()};
  for (int i = -40000; i <= 80000; ++i) ys.push_back(i * 2.5e-5f + 1e-9f * (i % 7));
  for (float y : ys) {
    const float expected = fast_frac(y);
    EXPECT_EQ(fast_bits(lfo_wrap_phase(y)), fast_bits(expected)) << y;
  }
}

}  // namespace

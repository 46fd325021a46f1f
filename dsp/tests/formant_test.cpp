// The three formant band-passes and their tuning from the vocal settings.
#include "dsp/formant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine_fixture.h"

namespace {

// Writes five neighbouring parameters from first_index on, so it depends on jaw, tongue, color,
// sex and age having consecutive indexes in this order for the heel, mid and toe settings. It
// changes parameters only; the tests call vocal_targets afterwards to get the new tuning.
void set_setting(Engine* e, uint32_t first_index, float jaw, float tongue, float color, float sex, float age) {
  const float v[5] = {jaw, tongue, color, sex, age};
  for (uint32_t i = 0; i < 5; ++i) engine_set_parameter(e, first_index + i, v[i]);
}

TEST(Formant, TuningAtTheEndsOfTheJaw) {
  Engine e = make_engine(48000);
  set_setting(&e, PARAM_HEEL_JAW, 0, 0, 0, 100, 100);
  vocal_targets(&e, 0.0f);
  EXPECT_NEAR(e.bands[0].cutoff, 219.947f, 0.001f);  // fast_pow2 runs slightly low
  // Q is the centre frequency over a fixed bandwidth, here 219.947 / 80 = 2.7493. The second and
  // third bands use 100 and 120 in the same way.
  EXPECT_NEAR(e.bands[0].q, 2.7493f, 0.0001f);
  EXPECT_NEAR(e.bands[1].cutoff, 650.0f, 0.5f);
  EXPECT_NEAR(e.bands[2].cutoff, 2000.0f, 1.5f);
  set_setting(&e, PARAM_HEEL_JAW, 100, 100, 100, 100, 100);
  vocal_targets(&e, 0.0f);
  EXPECT_NEAR(e.bands[0].cutoff, 899.83f, 0.01f);
  EXPECT_NEAR(e.bands[1].cutoff, 2400.0f, 2.0f);
  EXPECT_NEAR(e.bands[2].cutoff, 3100.0f, 2.0f);
  EXPECT_NEAR(e.bands[1].q, e.bands[1].cutoff * 0.01f, 1e-4f);
  EXPECT_NEAR(e.bands[2].q, e.bands[2].cutoff / 120.0f, 1e-4f);
}

TEST(Formant, SexAndAgeScaleAllFormants) {
  Engine e = make_engine(48000);
  set_setting(&e, PARAM_HEEL_JAW, 50, 50, 50, 100, 100);
  vocal_targets(&e, 0.0f);
  const float base[3] = {e.bands[0].cutoff, e.bands[1].cutoff, e.bands[2].cutoff};
  // Sex and age at 100 are the reference with a factor of 1. The middle is the average of the four
  // corners: (1.45 + 1.18 + 1.35 + 1) / 4 = 1.245, which shows that the factor is interpolated in
  // both directions.
  const float corners[][3] = {{0, 0, 1.45f}, {0, 100, 1.18f}, {100, 0, 1.35f}, {50, 50, 1.245f}};
  for (const auto& c : corners) {
    set_setting(&e, PARAM_HEEL_JAW, 50, 50, 50, c[0], c[1]);
    vocal_targets(&e, 0.0f);
    for (int b = 0; b < 3; ++b) EXPECT_NEAR(e.bands[b].cutoff / base[b], c[2], 1e-5f) << c[0] << "/" << c[1];
  }
}

TEST(Formant, PedalBlendsTheSettings) {
  Engine e = make_engine(48000);
  set_setting(&e, PARAM_HEEL_JAW, 0, 0, 0, 0, 0);
  set_setting(&e, PARAM_MID_JAW, 40, 40, 40, 40, 40);
  set_setting(&e, PARAM_TOE_JAW, 100, 100, 100, 100, 100);
  auto tuned = [&](float p) {
    vocal_targets(&e, p);
    return e.bands[0].cutoff;
  };
  // Gives the tuning of a single setting on a fresh engine with the pedal at the heel. The exact
  // comparisons below thus show that the pedal blends the settings first and tunes from the
  // result, not that it blends finished frequencies.
  auto alone = [&](float jaw, float sexage) {
    Engine f = make_engine(48000);
    set_setting(&f, PARAM_HEEL_JAW, jaw, jaw, jaw, sexage, sexage);
    vocal_targets(&f, 0.0f);
    return f.bands[0].cutoff;
  };
  EXPECT_EQ(tuned(0.5f), alone(50, 50));  // without mid: the average of heel and toe
  engine_set_parameter(&e, PARAM_MID_ON, 1);
  EXPECT_EQ(tuned(0.5f), alone(40, 40));  // with mid: exactly the mid setting
  // With mid on, the pedal has two halves: 0.25 lies midway between heel 0 and mid 40, hence 20.
  // Without mid it would be 25.
  EXPECT_EQ(tuned(0.25f), alone(20, 20));
  EXPECT_EQ(tuned(1.0f), alone(100, 100));
}

TEST(Formant, ResetStartsAt1kHzAndGlidesWithin5msSteps) {
  Engine e = make_engine(48000);
  for (const svf_coeffs& b : e.bands) {
    EXPECT_EQ(b.cutoff_state, 1000.0f);
    EXPECT_EQ(b.q_state, 0.5f);
  }
  std::vector<float> in(48000 / 10, 0.0f), out(in.size());
  engine_process(&e, in.data(), out.data(), 48);  // 1 ms: still on the way
  EXPECT_NE(e.bands[0].cutoff_state, e.bands[0].cutoff);
  engine_process(&e, in.data(), out.data(), static_cast<uint32_t>(in.size()));  // 100 ms: settled by sticking
  for (const svf_coeffs& b : e.bands) {
    EXPECT_EQ(b.cutoff_state, b.cutoff);
    EXPECT_EQ(b.q_state, b.q);
  }
  // Settled: an update changes nothing.
  svf_coeffs before = e.bands[2];
  svf_update(&e.bands[2], false);
  // Comparing the whole struct also catches a derived coefficient that drifts while cutoff and Q
  // stand still.
  EXPECT_EQ(std::memcmp(&before, &e.bands[2], sizeof before), 0);
}

TEST(Formant, PrewarpIsLimitedBelowNyquist) {
  Engine e = make_engine(4000);  // the 3 kHz third formant lies above 0.499 fs
  std::vector<float> in(4000, 0.0f), out(in.size());
  engine_process(&e, in.data(), out.data(), static_cast<uint32_t>(in.size()));
  const svf_coeffs& b = e.bands[2];
  // Without this the limit would not be in play and the check below would prove nothing.
  ASSERT_GT(b.prewarp_state, b.prewarp_max);
  const float x = (b.t_k * b.prewarp_max) * ONE_POLE_FS_TO_FS_2PI;
  // The tangent is built as sine times reciprocal cosine with the same fast functions, since the
  // result is compared exactly; std::tan would differ in the last bits.
  EXPECT_EQ(b.kf, fast_rcp(b.prewarp_max) * (fast_sin_turns(x) * fast_rcp(fast_cos_turns(x))));
  EXPECT_TRUE(std::isfinite(b.kf));
}

// A band-pass at its centre frequency has a gain of Q: drive one band with a sine.
TEST(Formant, BandGainAtCentreIsQ) {
  svf_coeffs c{};
  one_pole_init(&c.smooth, ONE_POLE_CUTOFF_5MS, 0.001f);
  c.cutoff = 1000.0f, c.q = 4.0f, c.prewarp_k = 1.0f, c.prewarp_freq = 1000.0f;
  svf_set_sample_rate(&c, 48000);
  svf_state s{};
  svf_reset(&c, &s);
  float peak = 0;
  for (int i = 0; i < 48000; ++i) {
    svf_update(&c, false);
    const float y = svf_step(&c, &s, static_cast<float>(std::sin(6.283185307179586 * 1000.0 * i / 48000.0)));
    // The first half second is left out so that the glide and the filter's own ringing have died
    // away. At 48 samples per cycle the sampled peak is close to the true one.
    if (i > 24000) peak = std::fmax(peak, std::fabs(y));
  }
  EXPECT_NEAR(peak, 4.0f, 0.05f);
}

}  // namespace

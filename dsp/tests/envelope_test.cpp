// The envelope follower.
#include "dsp/envelope.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"

namespace {

TEST(Envelope, ConstantInputSettlesToTheFullRange) {
  for (const auto& [amount, settled] : {std::pair{100.0f, 1.0f}, {-100.0f, -1.0f}}) {
    Engine e = make_engine(48000, {{PARAM_ENV_ON, 1}, {PARAM_ENV_AMOUNT, amount}});
    float v = 0;
    for (int i = 0; i < 48000 * 3; ++i) v = env_tick(&e, (i & 1) ? 0.02f : -0.02f);  // magnitude counts
    // A float one-pole stalls once a step is below half an ulp: within about 2e-4 of the level.
    EXPECT_NEAR(v, settled, 3e-4f) << amount;
  }
}

TEST(Envelope, FastAttackSlowRelease) {
  Engine e = make_engine(48000, {{PARAM_ENV_ATTACK, 1}, {PARAM_ENV_RELEASE, 1000}});
  env_refresh(&e);
  env_tick(&e, 1.0f);
  const float after_hit = e.env_level;
  EXPECT_GT(after_hit, 0.003f);  // 1 ms: about 1/(1 + 48000/(2 pi 159)) of the way
  for (int i = 0; i < 480; ++i) env_tick(&e, 0.0f);
  // 10 ms of a 1 s release (the fast reciprocal makes slow poles a little faster).
  EXPECT_GT(e.env_level, after_hit * 0.98f);
  EXPECT_EQ(env_tick(&e, 0.0f) , 0.0f);       // the follower is off: no contribution
}

TEST(Envelope, EqualTimesRiseAndFallAlike) {
  Engine e = make_engine(48000);
  EXPECT_EQ(e.env_coeffs.m_a1_up, e.env_coeffs.m_a1_down);
}

TEST(Envelope, NewAttackWaitsForTheNextBlock) {
  Engine e = make_engine(48000, {{PARAM_ENV_ON, 1}});
  std::vector<float> in = test_signal(256), out(256);
  engine_process(&e, in.data(), out.data(), 128);
  const float pole = e.env_coeffs.m_a1_up;
  engine_set_parameter(&e, PARAM_ENV_ATTACK, 1);
  EXPECT_EQ(e.env_coeffs.m_a1_up, pole);
  engine_process(&e, in.data(), out.data(), 128);
  EXPECT_NE(e.env_coeffs.m_a1_up, pole);
}

}  // namespace

/*
 * Checks the parameter tables against each other and the conversions between host values and
 * engine values. Loops over the parameter count compare ids, ranges and host descriptions, so an
 * added parameter is checked without a new test, while single expectations pin chosen entries. A
 * host value passes through param_to_plain and then param_condition, and the cases follow that
 * same path. The last test holds the module's own exponential and logarithm to the library's.
 */
#include "dsp/params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

// Every input's id is the sdbm hash of its state key (bypass: the key and one blank).
TEST(Params, IdsFollowTheSdbmRuleAndAreUnique) {
  std::set<uint32_t> ids;
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    std::string symbol = param_state_keys[i];
    if (i == PARAM_BYPASS) symbol += ' ';
    EXPECT_EQ(param_infos[i].id, param_sdbm_id(symbol.data(), symbol.size())) << symbol;
  }
  EXPECT_EQ(param_infos[PARAM_BYPASS].id, 0x08FC0058u);
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
    // The insert reports false for an id that is already in the set, so a duplicate fails here.
    EXPECT_TRUE(ids.insert(param_infos[i].id).second) << i;
    uint32_t found = 99;
    ASSERT_TRUE(param_index_from_id(param_infos[i].id, &found));
    EXPECT_EQ(found, i);
    EXPECT_EQ(param_range(i)->index, i);
  }
  uint32_t found = 99;
  // The last id is the bypass id with its top bit set, so a lookup that ignored that bit would
  // wrongly find it.
  for (uint32_t id : {0u, 1u, 0x7FFFFFFFu, 0x4F77E268u, 0x88FC0058u}) {
    EXPECT_FALSE(param_index_from_id(id, &found)) << id;
  }
  // A failed lookup must leave the caller's variable alone; 99 is no valid index, so any write
  // would show.
  EXPECT_EQ(found, 99u);
  EXPECT_EQ(param_range(36), nullptr);
}

TEST(Params, KeysLookUpByBytes) {
  EXPECT_EQ(param_index_from_key("toe_age", 7), 17);
  EXPECT_EQ(param_index_from_key("toe_agex", 7), 17);  // length decides, not a terminator
  EXPECT_EQ(param_index_from_key("toe_ag", 6), -1);
  // The blank belongs to the hashed id only, not to the state key.
  EXPECT_EQ(param_index_from_key("bypass ", 7), -1);
}

// The host descriptions agree with the ranges they describe.
TEST(Params, DescriptionsAgreeWithRanges) {
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
    const ParamRange* r = param_range(i);
    const ParamInfo& info = param_infos[i];
    // A logarithmic parameter is normalised by ratio, a linear one by distance. The free LFO rate
    // runs from 0.2 to 20 with a default of 2, so ln(10) / ln(100) gives 0.5.
    const double expected = (r->flags & PARAM_FLAG_LOG) ? std::log(r->def / r->min) / r->log_factor
                                                         : (r->def - r->min) / (r->max - r->min);
    EXPECT_NEAR(info.default_normalized, expected, 1e-15) << info.title;
    const bool stepped = r->flags & (PARAM_FLAG_TOGGLE | PARAM_FLAG_BYPASS);
    if (stepped) {
      EXPECT_EQ(info.step_count, 1) << info.title;
    }
    if (r->flags & PARAM_FLAG_LOG) {
      EXPECT_DOUBLE_EQ(r->log_factor, std::log(r->max / r->min));
    }
  }
  EXPECT_EQ(param_infos[PARAM_LFO_SYNC_RATE].step_count, 23);
  EXPECT_EQ(param_infos[PARAM_LFO_WAVEFORM].step_count, 0);
  EXPECT_EQ(param_infos[PARAM_BYPASS].host_flags, 0x10001u);
  EXPECT_EQ(param_infos[PARAM_OUT_ENV].host_flags, 2u);
  EXPECT_STREQ(param_infos[PARAM_MID_AGE].short_title, "Mid age");
  EXPECT_STREQ(param_infos[PARAM_OUT_LFO].short_title, "LFO out");
  // The sync rate has whole steps from 1 to 24, so its default of 8 is seven steps out of 23.
  EXPECT_DOUBLE_EQ(param_infos[PARAM_LFO_SYNC_RATE].default_normalized, 7.0 / 23.0);
}

struct Conversion {
  uint32_t index;
  double normalized;
  double conditioned_plain;
  double tolerance;
};

// normalised -> plain -> conditioned, as the host's automation reaches the engine.
TEST(Params, NormalisedToConditionedPlain) {
  const Conversion cases[] = {
      {PARAM_LFO_FREE_RATE, 0.5, 2.0, 1e-14},
      {PARAM_LFO_FREE_RATE, 1.0, 20.0, 0},
      {PARAM_LFO_FREE_RATE, 0.0, 0.2, 0},
      {PARAM_ENV_ATTACK, 0.5, 31.6227766016838, 1e-12},
      {PARAM_ENV_ATTACK, 1.0, 1000.0, 0},
      {PARAM_LFO_SYNC_RATE, 7.0 / 23.0, 8.0, 0},
      {PARAM_LFO_SYNC_RATE, 0.5, 13.0, 0},  // 12.5 rounds half away from zero
      {PARAM_MID_ON, 0.5, 1.0, 0},
      {PARAM_MID_ON, 0.4999, 0.0, 0},
      {PARAM_BYPASS, 0.5, 1.0, 0},
      {PARAM_BYPASS, 0.49, 0.0, 0},
      {PARAM_LFO_BIAS, 0.0, -100.0, 0},
      {PARAM_POSITION, 1.5, 100.0, 0},   // clamped
      {PARAM_POSITION, -0.5, 0.0, 0},
      {PARAM_OUT_LFO, 0.75, 0.5, 0},     // outputs use their own records
  };
  for (const Conversion& c : cases) {
    const double plain = param_condition(c.index, param_to_plain(c.index, c.normalized));
    // A tolerance of 0 demands the exact value. This matters at the ends of a range, where a
    // logarithmic conversion could otherwise miss the limit by a rounding error.
    EXPECT_NEAR(plain, c.conditioned_plain, c.tolerance) << param_infos[c.index].title << " at " << c.normalized;
  }
}

TEST(Params, ConditioningRoundsThenClamps) {
  EXPECT_EQ(param_condition(PARAM_LFO_SYNC_RATE, -0.5), 1.0);  // -1 first, then the minimum
  EXPECT_EQ(param_condition(PARAM_LFO_SYNC_RATE, 7.5), 8.0);
  EXPECT_EQ(param_condition(PARAM_LFO_SYNC_RATE, 7.4999), 7.0);
  // Values far beyond any integer type must still reach the clamp, so the rounding cannot go
  // through an integer conversion.
  EXPECT_EQ(param_condition(PARAM_LFO_SYNC_RATE, 1e300), 24.0);
  EXPECT_EQ(param_condition(PARAM_LFO_SYNC_RATE, -INFINITY), 1.0);
  EXPECT_EQ(param_condition(PARAM_MID_ON, 0.7), 1.0);
  EXPECT_EQ(param_condition(PARAM_MIX, 150.0), 100.0);
  EXPECT_EQ(param_condition(PARAM_MID_ON, NAN), 0.0);  // a NaN toggle reads as off
}

TEST(Params, PlainNormalisedRoundTrip) {
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
    for (double v : {0.0, 0.1, 0.3333, 0.5, 0.9, 1.0}) {
      // Conditioning is left out on purpose, as rounding would lose the value: 0.3333 of the sync
      // rate is 8.67, which would round to 9 and come back as 0.348.
      EXPECT_NEAR(param_to_normalized(i, param_to_plain(i, v)), v, 1e-14) << i;
    }
  }
}

// Our own exp and ln stay within an ulp or two of the library's, over the whole range.
TEST(Params, OwnExpAndLnMatchTheLibrary) {
  for (double x = -700; x < 700; x += 0.731) {
    const double want = std::exp(x);
    ASSERT_NEAR(param_exp(x), want, want * 3.4e-16) << x;  // within 1.5 ulp
  }
  // Multiplying instead of adding visits every order of magnitude between the two limits in about
  // two thousand iterations.
  for (double x = 1e-300; x < 1e300; x *= 1.37) {
    const double want = std::log(x);
    ASSERT_NEAR(param_ln(x), want, std::fabs(want) * 3.4e-16 + 1e-300) << x;
  }
  EXPECT_EQ(param_exp(0), 1.0);
  EXPECT_EQ(param_ln(1), 0.0);
  EXPECT_TRUE(std::isnan(param_ln(-1)));
  // Beyond the range of a double the result must saturate to infinity or zero, not wrap in the
  // exponent bits.
  EXPECT_EQ(param_exp(1000), INFINITY);
  EXPECT_EQ(param_exp(-1000), 0.0);
}

}  // namespace

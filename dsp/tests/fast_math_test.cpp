#include "dsp/fast_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Case {
  const char* name;
  float (*fn)(float);
  float x;
  float expected;
  float tolerance;  // 0: exact, bit for bit
};

const Case kCases[] = {
    {"rcp(1)", fast_rcp, 1.0f, 0.9999879f, 0},
    {"rcp(0.5)", fast_rcp, 0.5f, 1.9999758f, 0},
    {"rcp(2)", fast_rcp, 2.0f, 0.49999395f, 0},
    {"rcp(1000)", fast_rcp, 1000.0f, 0.00099998864f, 1e-11f},
    {"rcp(0)", fast_rcp, 0.0f, INFINITY, 0},
    {"floor(-0.5)", fast_floor, -0.5f, -1.0f, 0},
    {"floor(-3)", fast_floor, -3.0f, -3.0f, 0},
    {"floor(2.5)", fast_floor, 2.5f, 2.0f, 0},
    {"floor(-0)", fast_floor, -0.0f, -0.0f, 0},
    {"floor(1e8)", fast_floor, 1e8f, 1e8f, 0},
    {"floor(-1e-30)", fast_floor, -1e-30f, -1.0f, 0},
    {"frac(-0.25)", fast_frac, -0.25f, 0.75f, 0},
    {"frac(3.999)", fast_frac, 3.999f, 0.999f, 1e-6f},
    {"sin(0)", fast_sin_turns, 0.0f, 0.0f, 0},
    {"sin(0.25)", fast_sin_turns, 0.25f, 1.0f, 0},
    {"sin(0.5)", fast_sin_turns, 0.5f, -0.0f, 0},
    {"sin(0.75)", fast_sin_turns, 0.75f, -1.0f, 0},
    {"sin(-0.25)", fast_sin_turns, -0.25f, -1.0f, 0},
    {"sin(0.125)", fast_sin_turns, 0.125f, 0.6963f, 1e-4f},
    {"cos(0)", fast_cos_turns, 0.0f, 1.0f, 0},
    {"pow2(0)", fast_pow2, 0.0f, 1.0f, 0},
    {"pow2(1)", fast_pow2, 1.0f, 2.0f, 0},
    {"pow2(-2)", fast_pow2, -2.0f, 0.25f, 0},
    {"pow2(-126.5)", fast_pow2, -126.5f, 0.0f, 0},
};

TEST(FastMath, KnownValues) {
  for (const Case& c : kCases) {
    const float got = c.fn(c.x);
    if (c.tolerance == 0) {
      // Comparing bits instead of values tells -0 from 0, which a float comparison would call
      // equal. The floor(-0) and sin(0.5) cases depend on this.
      EXPECT_EQ(fast_bits(got), fast_bits(c.expected)) << c.name << " gave " << got;
    } else {
      EXPECT_NEAR(got, c.expected, c.tolerance) << c.name;
    }
  }
}

// Exactness of the floor over a sweep, against the library (fine in a test).
TEST(FastMath, FloorAndFracAreExactOverASweep) {
  for (float x = -1000.0f; x < 1000.0f; x += 0.37f) {
    ASSERT_EQ(fast_floor(x), std::floor(x)) << x;
    const float f = fast_frac(x);
    ASSERT_GE(f, 0.0f) << x;
    ASSERT_LT(f, 1.0f) << x;
  }
}

// Every float of magnitude below 1 whose bits are a multiple of 97 apart, and the edges.
TEST(FastMath, FracWithinATurnIsFracBitForBit) {
  auto check = [](float x) {
    ASSERT_EQ(fast_bits(fast_frac_within_a_turn(x)), fast_bits(fast_frac(x))) << x;
  };
  for (uint32_t b = 0; b < 0x3F800000u; b += 97) {
    check(fast_from_bits(b));
    check(fast_from_bits(b | 0x80000000u));
  }
  for (float x : {0.0f, -0.0f, 0x1p-149f, -0x1p-149f, 0x1.fffffep-1f, -0x1.fffffep-1f, 0.5f, -0.5f, -0.25f}) check(x);
}

TEST(FastMath, ErrorBoundsOfTheApproximations) {
  float worst_sin = 0, worst_rcp = 0, worst_pow2 = 0;
  for (int i = 0; i < 10000; ++i) {
    const float t = i / 10000.0f;
    worst_sin = std::fmax(worst_sin, std::fabs(fast_sin_turns(t) - std::sin(6.283185307179586 * t)));
    // Runs from 0.001 to about 3700. Multiplying the reciprocal by x in the next step gives a
    // relative error, so one bound serves small and large x alike.
    const float x = 0.001f + i * 0.37f;
    worst_rcp = std::fmax(worst_rcp, std::fabs(fast_rcp(x) * x - 1.0f));
    const float e = 7.7f + 4.0f * t;
    worst_pow2 = std::fmax(worst_pow2, std::fabs(fast_pow2(e) / std::exp2(e) - 1.0f));
  }
  EXPECT_LT(worst_sin, 0.0109f);
  EXPECT_GT(worst_sin, 0.0100f);  // the cubic's known error, not an exact sine
  EXPECT_LT(worst_rcp, 1.23e-5f);
  EXPECT_LT(worst_pow2, 6.2e-4f);
}

TEST(FastMath, GeneratorIsDeterministicAndInRange) {
  uint64_t a = RAND_SEED, b = RAND_SEED;
  // The first draw follows from the seed and the two constants alone.
  const uint64_t next = RAND_SEED * 0x9B60933458E17D7Dull + 0xD737232EECCDF7EDull;
  // The top three bits of the new state choose the shift, from 29 (bits 000) down to 22 (bits
  // 111), and the cast keeps the low 32 bits.
  EXPECT_EQ(rand_u32(&a), static_cast<uint32_t>(next >> (29 - (next >> 61))));
  // The second state must take the same draw, or the two sequences compared below would be one
  // step apart.
  rand_u32(&b);
  float lo = 1, hi = -1;
  for (int i = 0; i < 100000; ++i) {
    const float x = rand_float(&a);
    ASSERT_EQ(x, rand_float(&b));
    lo = std::fmin(lo, x);
    hi = std::fmax(hi, x);
  }
  EXPECT_GE(lo, -1.0f);
  EXPECT_LE(hi, 1.0f);
  // Staying in range is not enough: the draws must also reach close to both ends.
  EXPECT_LT(lo, -0.99f);
  EXPECT_GT(hi, 0.99f);
}

}  // namespace

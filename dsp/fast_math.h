// Fast single-precision approximations the engine uses instead of the C maths library.
// Their exact form is part of the sound: the filter tuning, the LFO's sine and the formant
// frequencies inherit their errors, and both targets must produce the same bits. Every
// intermediate is a float, evaluated in the order written (the build forbids contraction
// into fused multiply-adds). [any thread; realtime-safe]
#pragma once

#include <bit>
#include <cstdint>

inline uint32_t fast_bits(float x) { return std::bit_cast<uint32_t>(x); }
inline float fast_from_bits(uint32_t b) { return std::bit_cast<float>(b); }
inline float fast_abs(float x) { return fast_from_bits(fast_bits(x) & 0x7FFFFFFFu); }

// True unless x is +-inf or NaN: the exponent bits are not all ones.
inline bool fast_is_finite(float x) { return (fast_bits(x) & 0x7F800000u) != 0x7F800000u; }

// x while |x| < 2^64, otherwise +0 (+-inf and NaN included), by an integer test on the
// exponent bits and no branch. Input samples pass through it before they reach the envelope
// and the filters: such a sample keeps its bits, and nothing fed by such samples overflows
// (the bands' gains and coefficients are far below 2^64), so no state ever turns non-finite.
inline float fast_sample_or_silence(float x) {
  const uint32_t b = fast_bits(x);
  const uint32_t exponent = (b >> 23) & 0xFFu;
  const uint32_t keep = 0u - ((exponent - 191u) >> 31);  // all ones while exponent < 127 + 64
  return fast_from_bits(b & keep);
}

// Approximate 1 / x for x > 0: a magic-constant guess refined by two Newton steps. Its
// relative error is at most about 1.22e-5, on the low side; fast_rcp(0) is +infinity.
inline float fast_rcp(float x) {
  float r = fast_from_bits(0x7EF0E840u - fast_bits(x));
  r = (r + r) - (x * r) * r;
  r = (r + r) - (x * r) * r;
  return r;
}

// x truncated toward zero by masking off the fraction bits (+-0 for |x| < 1), and whether
// the floor needs one less (x negative with a fractional part). No branch.
struct fast_trunc_parts {
  float t;
  uint32_t minus_one;  // 1 when floor(x) = t - 1
};

inline fast_trunc_parts fast_trunc(float x) {
  const uint32_t b = fast_bits(x);
  const int32_t e = static_cast<int32_t>((b >> 23) & 0xFFu);
  int32_t s = 150 - e;
  s = s < 0 ? 0 : s;
  s = s > 23 ? 23 : s;
  uint32_t mask = e < 127 ? 0x80000000u : 0xFFFFFFFFu;
  mask = (mask >> s) << s;
  const float t = fast_from_bits(b & mask);
  const float d = x - t;
  return {t, (b & fast_bits(d)) >> 31};
}

// Exact floor for every finite float.
inline float fast_floor(float x) {
  const fast_trunc_parts p = fast_trunc(x);
  return p.minus_one ? p.t - 1.0f : p.t;
}

// x - floor(x), in [0, 1) for finite x.
inline float fast_frac(float x) {
  const fast_trunc_parts p = fast_trunc(x);
  return p.minus_one ? x + (1.0f - p.t) : x - p.t;
}

// fast_frac(x) for |x| < 1, in two operations instead of the truncation: fast_trunc gives
// t = +-0 there (the sign bit alone survives its mask), so the fraction is x + 1 for a negative
// x (minus_one set, 1 - -0 = 1) and x - +-0 for the rest, which is x + 0 (-0 becomes +0).
inline float fast_frac_within_a_turn(float x) { return x < 0.0f ? x + 1.0f : x + 0.0f; }

// Approximate sin(2 pi x), x in turns: a cubic on a quarter wave, folded. Exact at 0, 1/4,
// 1/2 and 3/4 of a turn; largest error about 0.0108. fast_sin_turns_of_frac takes f =
// fast_frac(x) from a caller that has it in a shorter form.
inline float fast_sin_turns_of_frac(float f) {
  const float y = (f + f) - 1.0f;
  const float ay = fast_abs(y);
  const float a = fast_abs((ay + ay) - 1.0f);
  const float b = a * -1.5707963705062866f + 1.5707963705062866f;
  const float s = (b * -0.11073982f + -0.0573853403f) * (b * b) + b;
  return fast_from_bits((fast_bits(s) & 0x7FFFFFFFu) | (fast_bits(-y) & 0x80000000u));
}

inline float fast_sin_turns(float x) { return fast_sin_turns_of_frac(fast_frac(x)); }

inline float fast_cos_turns(float x) { return fast_sin_turns(x + 0.25f); }

// Sine and cosine each with their own fold, then the sine times the cosine's reciprocal.
inline float fast_tan_turns(float x) { return fast_sin_turns(x) * fast_rcp(fast_cos_turns(x)); }

// Approximate 2^x (x < 128): the integer part goes into the exponent bits, a cubic covers the
// fraction. Relative error about 6.1e-4 over the engine's inputs; 0 below -126.
inline float fast_pow2(float x) {
  if (x < -126.0f) return 0.0f;
  const int32_t i = static_cast<int32_t>(x) - static_cast<int32_t>(fast_bits(x) >> 31);
  const float f = x - static_cast<float>(i);
  const float p = fast_from_bits((static_cast<uint32_t>(i) << 23) + 0x3F800000u);
  return ((f * 0.0794415399f + 0.227411285f) * f + 0.693147182f) * (f * p) + p;
}

// The engine's generator seed, set once at initialisation and never again.
inline constexpr uint64_t RAND_SEED = 0xBADDECAF600DFEEDull;

// A 64-bit linear congruential step whose top three bits pick the output shift.
inline uint32_t rand_u32(uint64_t* state) {
  *state = *state * 0x9B60933458E17D7Dull + 0xD737232EECCDF7EDull;
  return static_cast<uint32_t>(*state >> (29 - (*state >> 61)));
}

// A pseudo-random value in [-1, 1] (the largest integers round to exactly 1).
inline float rand_float(uint64_t* state) {
  return static_cast<float>(rand_u32(state)) * 4.65661287e-10f - 1.0f;
}

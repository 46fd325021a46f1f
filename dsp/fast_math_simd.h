// Four-lane SSE2 twins of the fast primitives in fast_math.h. Single-precision add, multiply
// and compare round exactly like their scalar forms, and every branch of a scalar primitive
// becomes a lane select, so each lane gives the scalar function's bits. (No fused multiply-
// add: the build forbids contraction, and the intrinsics below are separate operations.)
// [any thread; realtime-safe]
#pragma once

#include <emmintrin.h>

#include <cstdint>

inline __m128 simd_select(__m128 mask, __m128 if_set, __m128 if_clear) {
  return _mm_or_ps(_mm_and_ps(mask, if_set), _mm_andnot_ps(mask, if_clear));
}

inline __m128 simd_sign_bits() { return _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(0x80000000u))); }

inline __m128 simd_abs(__m128 x) { return _mm_andnot_ps(simd_sign_bits(), x); }

// fast_rcp: magic-constant guess and two Newton steps.
inline __m128 simd_rcp(__m128 x) {
  __m128 r = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(0x7EF0E840), _mm_castps_si128(x)));
  r = _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(x, r), r));
  r = _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(_mm_mul_ps(x, r), r));
  return r;
}

// The truncation of fast_floor and fast_frac. The scalar form masks off fraction bits; here
// the truncation goes through a 32-bit integer, which gives the same value wherever
// |x| < 2^23 once the sign of x is put back on (masking keeps -0 for -1 < x < 0); from 2^23
// up, and for inf and NaN, x is its own truncation, as with the mask. minus_one is all ones
// where x is negative with a fractional part (both sign bits set).
struct simd_trunc_parts {
  __m128 t;
  __m128 d;          // x - t
  __m128 minus_one;  // lane mask
};

inline simd_trunc_parts simd_trunc(__m128 x) {
  const __m128 sign = _mm_and_ps(x, simd_sign_bits());
  const __m128 small = _mm_cmplt_ps(simd_abs(x), _mm_set1_ps(8388608.0f));
  const __m128 converted = _mm_or_ps(_mm_cvtepi32_ps(_mm_cvttps_epi32(x)), sign);
  const __m128 t = simd_select(small, converted, x);
  const __m128 d = _mm_sub_ps(x, t);
  return {t, d, _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(_mm_and_ps(x, d)), 31))};
}

// fast_floor.
inline __m128 simd_floor(__m128 x) {
  const simd_trunc_parts p = simd_trunc(x);
  return simd_select(p.minus_one, _mm_sub_ps(p.t, _mm_set1_ps(1.0f)), p.t);
}

// fast_frac.
inline __m128 simd_frac(__m128 x) {
  const simd_trunc_parts p = simd_trunc(x);
  return simd_select(p.minus_one, _mm_add_ps(x, _mm_sub_ps(_mm_set1_ps(1.0f), p.t)), p.d);
}

// fast_pow2, for inputs below 2^31 (the engine's are 7.7 to 11.7).
inline __m128 simd_pow2(__m128 x) {
  const __m128i sign = _mm_srli_epi32(_mm_castps_si128(x), 31);
  const __m128i i = _mm_sub_epi32(_mm_cvttps_epi32(x), sign);
  const __m128 f = _mm_sub_ps(x, _mm_cvtepi32_ps(i));
  const __m128 p = _mm_castsi128_ps(_mm_add_epi32(_mm_slli_epi32(i, 23), _mm_set1_epi32(0x3F800000)));
  const __m128 poly = _mm_add_ps(
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(f, _mm_set1_ps(0.0794415399f)), _mm_set1_ps(0.227411285f)), f),
                            _mm_set1_ps(0.693147182f)),
                 _mm_mul_ps(f, p)),
      p);
  return _mm_andnot_ps(_mm_cmplt_ps(x, _mm_set1_ps(-126.0f)), poly);
}

// fast_sin_turns after its first step: f is fast_frac of the turns, which a caller that knows
// its x to lie in [+0, 1) may pass as x itself (fast_frac gives x - +0 there, x exactly).
inline __m128 simd_sin_turns_of_frac(__m128 f) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 y = _mm_sub_ps(_mm_add_ps(f, f), one);
  const __m128 ay = simd_abs(y);
  const __m128 a = simd_abs(_mm_sub_ps(_mm_add_ps(ay, ay), one));
  const __m128 b = _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(-1.5707963705062866f)), _mm_set1_ps(1.5707963705062866f));
  const __m128 s = _mm_add_ps(
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(b, _mm_set1_ps(-0.11073982f)), _mm_set1_ps(-0.0573853403f)), _mm_mul_ps(b, b)),
      b);
  const __m128 neg_y_sign = _mm_andnot_ps(y, simd_sign_bits());  // the sign bit of -y
  return _mm_or_ps(simd_abs(s), neg_y_sign);
}

// fast_sin_turns.
inline __m128 simd_sin_turns(__m128 x) { return simd_sin_turns_of_frac(simd_frac(x)); }

// The last steps of simd_sin_turns_of_frac from a, the folded distance from the peak, in [+0, 1],
// for the angles below a quarter, where its result is s itself: with b in [+0, pi/2] the
// polynomial's factor P = b * -0.1107 - 0.0574 lies in [-0.232, -0.057], so |P * b * b| stays
// below 0.37 b and the exact sum lies at 0.63 b or above, which rounds to no negative value
// (b = +0 gives -0 + +0, +0), and the sign it would take from -y is clear.
inline __m128 simd_sin_fold(__m128 a) {
  const __m128 b = _mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(-1.5707963705062866f)), _mm_set1_ps(1.5707963705062866f));
  return _mm_add_ps(
      _mm_mul_ps(_mm_add_ps(_mm_mul_ps(b, _mm_set1_ps(-0.11073982f)), _mm_set1_ps(-0.0573853403f)), _mm_mul_ps(b, b)), b);
}

// simd_sin_turns_of_frac(x) and simd_sin_turns_of_frac(x + 0.25), the same bits, for every lane
// with x in [+0, 1/4) and x + 0.25 (rounded) below 1/2. Round to nearest is symmetric, so the
// negation of a rounded difference is the rounded difference the other way round. The sine:
// y = 2x - 1 lies in [-1, -0.5], so |y| is 1 - 2x, and 2|y| - 1 in [+0, 1] is its own magnitude.
// The cosine: g = x + 0.25 in [0.25, 0.5) gives y = 2g - 1 in [-0.5, 0), so |y| is 1 - 2g, and
// 2|y| - 1 in (-1, +0] has the magnitude 1 - 2|y| (+0 at x = +0 either way). Both y are below
// zero, which leaves the sign of the result clear.
inline __m128 simd_sin_turns_below_quarter(__m128 x) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 ay = _mm_sub_ps(one, _mm_add_ps(x, x));
  return simd_sin_fold(_mm_sub_ps(_mm_add_ps(ay, ay), one));
}

inline __m128 simd_cos_turns_below_quarter(__m128 x) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 g = _mm_add_ps(x, _mm_set1_ps(0.25f));
  const __m128 ay = _mm_sub_ps(one, _mm_add_ps(g, g));
  return simd_sin_fold(_mm_sub_ps(one, _mm_add_ps(ay, ay)));
}

inline __m128 simd_cos_turns(__m128 x) { return simd_sin_turns(_mm_add_ps(x, _mm_set1_ps(0.25f))); }

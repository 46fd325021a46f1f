// Eight-lane AVX2 twins of the SSE2 primitives in fast_math_simd.h, operation for operation,
// so each lane gives the scalar function's bits. Only block_passes_avx2.cpp includes this,
// after switching its code to AVX2: these functions must never run on a processor without it.
// [any thread; realtime-safe]
#pragma once

#include <immintrin.h>

// simd_select: blendv takes each lane from the sign bit of the mask, and every mask here is a
// comparison's or an arithmetic shift's all ones or all zeros.
inline __m256 avx2_select(__m256 mask, __m256 if_set, __m256 if_clear) { return _mm256_blendv_ps(if_clear, if_set, mask); }

// Only the top bit of each lane is set, so an AND isolates the signs and an ANDNOT removes them.
inline __m256 avx2_sign_bits() { return _mm256_castsi256_ps(_mm256_set1_epi32(static_cast<int>(0x80000000u))); }

inline __m256 avx2_abs(__m256 x) { return _mm256_andnot_ps(avx2_sign_bits(), x); }

// simd_rcp.
inline __m256 avx2_rcp(__m256 x) {
  // Subtracting the bits as integers negates the exponent, which gives a rough reciprocal. For x =
  // 1 the guess is 0x3F70E840, about 0.941.
  __m256 r = _mm256_castsi256_ps(_mm256_sub_epi32(_mm256_set1_epi32(0x7EF0E840), _mm256_castps_si256(x)));
  // Each Newton step squares the relative error: from 0.941 to about 0.9965, then to about
  // 0.999988.
  r = _mm256_sub_ps(_mm256_add_ps(r, r), _mm256_mul_ps(_mm256_mul_ps(x, r), r));
  r = _mm256_sub_ps(_mm256_add_ps(r, r), _mm256_mul_ps(_mm256_mul_ps(x, r), r));
  return r;
}

// simd_frac (through simd_trunc's integer conversion and its 2^23 limit).
inline __m256 avx2_frac(__m256 x) {
  const __m256 sign = _mm256_and_ps(x, avx2_sign_bits());
  // From 2^23 up a float has no fraction bits and the integer conversion may overflow, so x is
  // kept. The ordered compare is false for NaN, which also keeps x.
  const __m256 small = _mm256_cmp_ps(avx2_abs(x), _mm256_set1_ps(8388608.0f), _CMP_LT_OS);
  // The integer conversion turns -0 into +0. Without the sign put back, x = -0 would give d = -0,
  // be taken for a negative fraction, and yield 1 instead of 0.
  const __m256 converted = _mm256_or_ps(_mm256_cvtepi32_ps(_mm256_cvttps_epi32(x)), sign);
  const __m256 t = avx2_select(small, converted, x);
  const __m256 d = _mm256_sub_ps(x, t);
  // The arithmetic shift spreads the ANDed sign bit over the lane: set for x = -1.25 (d = -0.25),
  // clear for x = -2 (d = +0).
  const __m256 minus_one = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(_mm256_and_ps(x, d)), 31));
  // For x = -1.25, t is -1 and the result is -1.25 + 2 = 0.75.
  return avx2_select(minus_one, _mm256_add_ps(x, _mm256_sub_ps(_mm256_set1_ps(1.0f), t)), d);
}

// simd_sin_turns_of_frac.
inline __m256 avx2_sin_turns_of_frac(__m256 f) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 y = _mm256_sub_ps(_mm256_add_ps(f, f), one);
  const __m256 ay = avx2_abs(y);
  // The fold makes a 0 at the peaks and 1 at the zero crossings: f = 0.25 gives y = -0.5, a = 0
  // and b = pi/2.
  const __m256 a = avx2_abs(_mm256_sub_ps(_mm256_add_ps(ay, ay), one));
  const __m256 b = _mm256_add_ps(_mm256_mul_ps(a, _mm256_set1_ps(-1.5707963705062866f)), _mm256_set1_ps(1.5707963705062866f));
  const __m256 s = _mm256_add_ps(
      _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(b, _mm256_set1_ps(-0.11073982f)), _mm256_set1_ps(-0.0573853403f)),
                    _mm256_mul_ps(b, b)),
      b);
  // The second half turn is negative: f = 0.75 gives y = 0.5, whose clear sign bit becomes a set
  // one, and the result is -1.
  const __m256 neg_y_sign = _mm256_andnot_ps(y, avx2_sign_bits());
  return _mm256_or_ps(avx2_abs(s), neg_y_sign);
}

// simd_sin_turns.
inline __m256 avx2_sin_turns(__m256 x) { return avx2_sin_turns_of_frac(avx2_frac(x)); }

// simd_sin_fold.
inline __m256 avx2_sin_fold(__m256 a) {
  const __m256 b = _mm256_add_ps(_mm256_mul_ps(a, _mm256_set1_ps(-1.5707963705062866f)), _mm256_set1_ps(1.5707963705062866f));
  return _mm256_add_ps(
      _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(b, _mm256_set1_ps(-0.11073982f)), _mm256_set1_ps(-0.0573853403f)),
                    _mm256_mul_ps(b, b)),
      b);
}

// simd_sin_turns_below_quarter and simd_cos_turns_below_quarter.
inline __m256 avx2_sin_turns_below_quarter(__m256 x) {
  const __m256 one = _mm256_set1_ps(1.0f);
  // There is no wrap or absolute value here, so x must already lie in [+0, 1/4). x = 0.125 gives
  // ay = 0.75 and a fold of 0.5.
  const __m256 ay = _mm256_sub_ps(one, _mm256_add_ps(x, x));
  return avx2_sin_fold(_mm256_sub_ps(_mm256_add_ps(ay, ay), one));
}

inline __m256 avx2_cos_turns_below_quarter(__m256 x) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 g = _mm256_add_ps(x, _mm256_set1_ps(0.25f));
  const __m256 ay = _mm256_sub_ps(one, _mm256_add_ps(g, g));
  // The subtraction runs the other way round from the sine's because 2 ay is at most 1 here. x = 0
  // gives ay = 0.5 and a fold of 0, the peak.
  return avx2_sin_fold(_mm256_sub_ps(one, _mm256_add_ps(ay, ay)));
}

inline __m256 avx2_cos_turns(__m256 x) { return avx2_sin_turns(_mm256_add_ps(x, _mm256_set1_ps(0.25f))); }

// simd_floor.
inline __m256 avx2_floor(__m256 x) {
  const __m256 sign = _mm256_and_ps(x, avx2_sign_bits());
  const __m256 small = _mm256_cmp_ps(avx2_abs(x), _mm256_set1_ps(8388608.0f), _CMP_LT_OS);
  const __m256 converted = _mm256_or_ps(_mm256_cvtepi32_ps(_mm256_cvttps_epi32(x)), sign);
  const __m256 t = avx2_select(small, converted, x);
  const __m256 d = _mm256_sub_ps(x, t);
  const __m256 minus_one = _mm256_castsi256_ps(_mm256_srai_epi32(_mm256_castps_si256(_mm256_and_ps(x, d)), 31));
  // x = -1.25 truncates to -1 and steps down to -2.
  return avx2_select(minus_one, _mm256_sub_ps(t, _mm256_set1_ps(1.0f)), t);
}

// simd_pow2.
inline __m256 avx2_pow2(__m256 x) {
  const __m256i sign = _mm256_srli_epi32(_mm256_castps_si256(x), 31);
  // Negative inputs get one less than their truncation, so -1.5 splits into i = -2 and f = 0.5. A
  // whole -2 becomes i = -3 and f = 1, where the cubic doubles p and still gives about 2^-2.
  const __m256i i = _mm256_sub_epi32(_mm256_cvttps_epi32(x), sign);
  const __m256 f = _mm256_sub_ps(x, _mm256_cvtepi32_ps(i));
  // Adding i to the exponent field of 1.0 builds 2^i: i = 3 gives 0x41000000, which is 8.
  const __m256 p = _mm256_castsi256_ps(_mm256_add_epi32(_mm256_slli_epi32(i, 23), _mm256_set1_epi32(0x3F800000)));
  const __m256 poly = _mm256_add_ps(
      _mm256_mul_ps(
          _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(f, _mm256_set1_ps(0.0794415399f)), _mm256_set1_ps(0.227411285f)), f),
                        _mm256_set1_ps(0.693147182f)),
          _mm256_mul_ps(f, p)),
      p);
  // Below -126 the exponent field of p reaches zero or wraps, so those lanes are cleared to +0.
  return _mm256_andnot_ps(_mm256_cmp_ps(x, _mm256_set1_ps(-126.0f), _CMP_LT_OS), poly);
}

// The LFO's shape for four samples at once, lane by lane with exactly the operations of
// lfo_shape_value, for the fast block passes (block_passes.h). [audio thread; realtime-safe]
#pragma once

#include <emmintrin.h>

#include "engine.h"
#include "fast_math_simd.h"
#include "lfo.h"

// The shape of lfo_shape_value for four warped phases; w is the same for the whole block, so
// its branch is taken once.
inline __m128 lfo_shape_value4(__m128 q, float w, __m128 hold) {
  const __m128 half = _mm_set1_ps(0.5f);
  if (w < 2.0f) {
    const __m128 t = _mm_add_ps(_mm_mul_ps(simd_abs(_mm_sub_ps(q, half)), _mm_set1_ps(-4.0f)), _mm_set1_ps(1.0f));
    const __m128 c = simd_sin_turns(_mm_mul_ps(t, _mm_set1_ps(0.25f)));
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(t, c), _mm_set1_ps(w - 1.0f)), c);
  }
  if (w < 2.99900007f) {
    const float a = fast_rcp(3.0f - w) * 4.0f;
    const __m128 r = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(a), q), _mm_set1_ps(1.0f));
    __m128 v = simd_select(_mm_cmplt_ps(q, half), r, _mm_sub_ps(_mm_set1_ps(a * 0.5f), r));
    // Raised to at least -1, then lowered to at most 1, by the scalar code's comparisons.
    v = simd_select(_mm_cmplt_ps(v, _mm_set1_ps(-1.0f)), _mm_set1_ps(-1.0f), v);
    v = simd_select(_mm_cmpgt_ps(v, _mm_set1_ps(1.0f)), _mm_set1_ps(1.0f), v);
    return v;
  }
  const __m128 sq = simd_select(_mm_cmplt_ps(q, half), _mm_set1_ps(1.0f),
                                simd_select(_mm_cmpeq_ps(q, half), _mm_setzero_ps(), _mm_set1_ps(-1.0f)));
  const float t = w - 3.0f > 0.0f ? w - 3.0f : 0.0f;
  return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(hold, sq), _mm_set1_ps(t)), sq);
}

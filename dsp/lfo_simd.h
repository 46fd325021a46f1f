// Four LFO samples at once. The phase, its increment and the random draws are recurrences
// and stay scalar; the reported phase, the wrap test, the skew and the shape depend only on
// each sample's own phase and are computed for four samples side by side in SSE lanes, each
// lane with exactly the operations of lfo_tick, so four lfo_tick4 lanes give the bits of four
// lfo_tick calls. [audio thread; realtime-safe]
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

inline void lfo_tick4(Engine* e, lfo_out out[4]) {
  alignas(16) float phase[4], d[4], hold[4], p[4], value[4];
  for (int j = 0; j < 4; ++j) {
    e->inc = (e->inc - e->inc_target) * e->inc_coeffs.m_a1_up + e->inc_target;
    d[j] = fast_abs(e->inc) < LFO_MIN_INC ? 0.0f : e->inc;
    e->lfo_phase = fast_frac(e->lfo_phase + d[j]);
    phase[j] = e->lfo_phase;
  }
  const __m128 phases = _mm_load_ps(phase);
  const __m128 ds = _mm_load_ps(d);
  const __m128 ps = e->lfo_sync ? simd_frac(_mm_add_ps(phases, _mm_set1_ps(e->lfo_sync_offset))) : phases;
  const int wraps = _mm_movemask_ps(_mm_cmpneq_ps(simd_floor(ps), simd_floor(_mm_sub_ps(ps, ds))));
  for (int j = 0; j < 4; ++j) {
    if (wraps & (1 << j)) e->lfo_hold = rand_float(&e->rand_state);
    hold[j] = e->lfo_hold;
  }
  const float s = e->lfo_skew;
  const __m128 s2 = _mm_set1_ps(s + s);
  const __m128 rise = _mm_mul_ps(_mm_set1_ps(fast_rcp(s + s)), ps);
  const __m128 fall = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(ps, _mm_set1_ps(1.0f)), s2), _mm_set1_ps(fast_rcp(2.0f - (s + s))));
  const __m128 q = simd_select(_mm_cmpgt_ps(_mm_set1_ps(s), ps), rise, fall);
  const __m128 v = lfo_shape_value4(q, e->lfo_shape, _mm_load_ps(hold));
  _mm_store_ps(value, _mm_mul_ps(_mm_add_ps(v, _mm_set1_ps(e->lfo_bias)), _mm_set1_ps(e->lfo_on * e->lfo_depth)));
  _mm_store_ps(p, ps);
  for (int j = 0; j < 4; ++j) out[j] = {p[j], value[j]};
}

// The three formant bands side by side in the lanes of SSE registers (lane 3 mirrors band
// 0 and is thrown away). Lane i computes exactly what svf_update and svf_step compute for
// band i, with each of their branches turned into a per-lane select, so the block loop gets
// the scalar bits at a third of the cost. The bank is loaded from the engine at the start of
// a block and stored back at its end; in between, it is the bands' only copy.
// [audio thread; realtime-safe]
#pragma once

#include <emmintrin.h>

#include "engine.h"
#include "fast_math_simd.h"
#include "formant.h"
#include "smoothing.h"

struct svf_bank {
  __m128 cutoff_state, q_state, prewarp_state;  // smoothed tuning
  __m128 kf, kbl, k, hp_hb, hp_x;               // derived coefficients
  __m128 cutoff, q;                             // targets
  __m128 hp_z1, lp_z1, bp_z1, cutoff_z1;        // memories
  __m128 m, sticky_sq, t_k, prewarp_max, prewarp_k, prewarp_freq;  // constant within a block
};

// Lanes 0..2 from bands 0..2, lane 3 from band 0.
#define SVF_BANK_GATHER(source, field) \
  _mm_setr_ps((source)[0].field, (source)[1].field, (source)[2].field, (source)[0].field)

inline void svf_bank_store_lanes(__m128 v, float* a, float* b, float* c) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  *a = lanes[0], *b = lanes[1], *c = lanes[2];
}

#define SVF_BANK_SCATTER(bank_field, target, field) \
  svf_bank_store_lanes((bank_field), &(target)[0].field, &(target)[1].field, &(target)[2].field)

inline void svf_bank_set_targets(svf_bank* k, const Engine* e) {
  k->cutoff = SVF_BANK_GATHER(e->bands, cutoff);
  k->q = SVF_BANK_GATHER(e->bands, q);
}

inline void svf_bank_load(svf_bank* k, const Engine* e) {
  const svf_coeffs* b = e->bands;
  const svf_state* s = e->band_states;
  k->cutoff_state = SVF_BANK_GATHER(b, cutoff_state);
  k->q_state = SVF_BANK_GATHER(b, q_state);
  k->prewarp_state = SVF_BANK_GATHER(b, prewarp_state);
  k->kf = SVF_BANK_GATHER(b, kf);
  k->kbl = SVF_BANK_GATHER(b, kbl);
  k->k = SVF_BANK_GATHER(b, k);
  k->hp_hb = SVF_BANK_GATHER(b, hp_hb);
  k->hp_x = SVF_BANK_GATHER(b, hp_x);
  svf_bank_set_targets(k, e);
  k->hp_z1 = SVF_BANK_GATHER(s, hp_z1);
  k->lp_z1 = SVF_BANK_GATHER(s, lp_z1);
  k->bp_z1 = SVF_BANK_GATHER(s, bp_z1);
  k->cutoff_z1 = SVF_BANK_GATHER(s, cutoff_z1);
  k->m = SVF_BANK_GATHER(b, smooth.m_a1_up);
  k->sticky_sq = SVF_BANK_GATHER(b, smooth.sticky_sq);
  k->t_k = SVF_BANK_GATHER(b, t_k);
  k->prewarp_max = SVF_BANK_GATHER(b, prewarp_max);
  k->prewarp_k = SVF_BANK_GATHER(b, prewarp_k);
  k->prewarp_freq = SVF_BANK_GATHER(b, prewarp_freq);
}

// Writes back what the block changes.
inline void svf_bank_store(const svf_bank* k, Engine* e) {
  svf_coeffs* b = e->bands;
  svf_state* s = e->band_states;
  SVF_BANK_SCATTER(k->cutoff, b, cutoff);
  SVF_BANK_SCATTER(k->q, b, q);
  SVF_BANK_SCATTER(k->cutoff_state, b, cutoff_state);
  SVF_BANK_SCATTER(k->q_state, b, q_state);
  SVF_BANK_SCATTER(k->prewarp_state, b, prewarp_state);
  SVF_BANK_SCATTER(k->kf, b, kf);
  SVF_BANK_SCATTER(k->kbl, b, kbl);
  SVF_BANK_SCATTER(k->k, b, k);
  SVF_BANK_SCATTER(k->hp_hb, b, hp_hb);
  SVF_BANK_SCATTER(k->hp_x, b, hp_x);
  SVF_BANK_SCATTER(k->hp_z1, s, hp_z1);
  SVF_BANK_SCATTER(k->lp_z1, s, lp_z1);
  SVF_BANK_SCATTER(k->bp_z1, s, bp_z1);
  SVF_BANK_SCATTER(k->cutoff_z1, s, cutoff_z1);
}

// vocal_targets for the three bands at once, into the bank: lane i computes formant i's
// frequency and Q with the scalar code's operations (lane 2's s * F3 equals F3 * s).
inline void svf_bank_vocal_targets(svf_bank* k, const Engine* e, float p) {
  const vocal_pair pair = vocal_neighbours(e, p);
  const float* a = pair.a;
  const float* b = pair.b;
  const float t = pair.t;
  const __m128 ta = _mm_set1_ps(t);
  const __m128 av = _mm_loadu_ps(a);  // jaw, tongue, color, sex
  const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(b), av), ta), av);
  const float age = (b[VOCAL_AGE] - a[VOCAL_AGE]) * t + a[VOCAL_AGE];
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  const __m128 controls = _mm_setr_ps(lanes[VOCAL_JAW], lanes[VOCAL_TONGUE], lanes[VOCAL_COLOR], lanes[VOCAL_JAW]);
  const __m128 f = simd_pow2(_mm_add_ps(_mm_mul_ps(controls, _mm_setr_ps(2.03242159f, 1.8845228f, 0.63226819f, 2.03242159f)),
                                        _mm_setr_ps(7.78135967f, 9.3442955f, 10.9657841f, 7.78135967f)));
  const float u = 1.0f - lanes[VOCAL_SEX];
  const float w = 1.0f - age;
  const float s = ((u * 0.100000024f + 0.350000024f) - u * 0.179999948f) * w + (u * 0.179999948f + 1.0f);
  k->cutoff = _mm_mul_ps(f, _mm_set1_ps(s));
  k->q = _mm_mul_ps(k->cutoff, _mm_setr_ps(0.0125f, 0.00999999978f, 0.00833333377f, 0.0125f));
}

inline __m128 svf_bank_smooth_step(__m128 y_z1, __m128 x, __m128 m) {
  return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y_z1, x), m), x);
}

// svf_update(band, false) in every lane; true when no lane of the three bands moved.
inline bool svf_bank_update(svf_bank* k) {
  const __m128 pw_target = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(k->cutoff, k->prewarp_freq), k->prewarp_k), k->prewarp_freq);
  // Not-equal is true for NaN: a NaN counts as moved, as in the scalar code.
  const __m128 cutoff_moved = _mm_cmpneq_ps(k->cutoff, k->cutoff_state);
  const __m128 pw_moved = _mm_cmpneq_ps(pw_target, k->prewarp_state);
  const __m128 q_moved = _mm_cmpneq_ps(k->q, k->q_state);
  const __m128 any = _mm_or_ps(_mm_or_ps(cutoff_moved, pw_moved), q_moved);
  if ((_mm_movemask_ps(any) & 7) == 0) return true;

  // The cutoff glides (relative sticking) where it moved.
  {
    const __m128 y = svf_bank_smooth_step(k->cutoff_state, k->cutoff, k->m);
    const __m128 d = _mm_sub_ps(y, k->cutoff);
    const __m128 snap = _mm_cmple_ps(_mm_mul_ps(d, d), _mm_mul_ps(_mm_mul_ps(k->cutoff, k->sticky_sq), k->cutoff));
    k->cutoff_state = simd_select(cutoff_moved, simd_select(snap, k->cutoff, y), k->cutoff_state);
  }
  // The prewarp glides and the tangent is recomputed where both it and the cutoff moved.
  {
    const __m128 retune = _mm_and_ps(cutoff_moved, pw_moved);
    const __m128 y = svf_bank_smooth_step(k->prewarp_state, pw_target, k->m);
    const __m128 d = _mm_sub_ps(y, pw_target);
    const __m128 snap = _mm_cmple_ps(_mm_mul_ps(d, d), _mm_mul_ps(_mm_mul_ps(pw_target, k->sticky_sq), pw_target));
    const __m128 pw = simd_select(snap, pw_target, y);
    // min(pw, prewarp_max) as `pw < max ? pw : max`, which is what minps computes.
    const __m128 f = _mm_min_ps(pw, k->prewarp_max);
    const __m128 x = _mm_mul_ps(_mm_mul_ps(k->t_k, f), _mm_set1_ps(ONE_POLE_FS_TO_FS_2PI));
    const __m128 kf = _mm_mul_ps(simd_rcp(f), _mm_mul_ps(simd_sin_turns(x), simd_rcp(simd_cos_turns(x))));
    k->prewarp_state = simd_select(retune, pw, k->prewarp_state);
    k->kf = simd_select(retune, kf, k->kf);
    k->kbl = simd_select(cutoff_moved, _mm_mul_ps(k->cutoff_state, k->kf), k->kbl);
  }
  // Q glides (absolute sticking) where it moved.
  {
    const __m128 y = svf_bank_smooth_step(k->q_state, k->q, k->m);
    const __m128 d = _mm_sub_ps(y, k->q);
    const __m128 snap = _mm_cmple_ps(_mm_mul_ps(d, d), k->sticky_sq);
    k->q_state = simd_select(q_moved, simd_select(snap, k->q, y), k->q_state);
    k->k = simd_select(q_moved, simd_rcp(k->q_state), k->k);
  }
  const __m128 hp_hb = _mm_add_ps(k->k, k->kbl);
  k->hp_hb = simd_select(any, hp_hb, k->hp_hb);
  k->hp_x = simd_select(any, simd_rcp(_mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(k->hp_hb, k->kbl))), k->hp_x);
  return false;
}

// svf_step of the three bands on one input, and their weighted sum as formant_filter gives.
inline float svf_bank_step(svf_bank* k, float x) {
  const __m128 kk = _mm_mul_ps(k->kf, k->cutoff_z1);
  const __m128 lp_xz1 = _mm_add_ps(_mm_mul_ps(kk, k->bp_z1), k->lp_z1);
  const __m128 bp_xz1 = _mm_add_ps(_mm_mul_ps(kk, k->hp_z1), k->bp_z1);
  const __m128 hp = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(_mm_set1_ps(x), _mm_mul_ps(k->hp_hb, bp_xz1)), lp_xz1), k->hp_x);
  const __m128 bp = _mm_add_ps(_mm_mul_ps(k->kbl, hp), bp_xz1);
  const __m128 lp = _mm_add_ps(_mm_mul_ps(k->kbl, bp), lp_xz1);
  k->hp_z1 = hp;
  k->lp_z1 = lp;
  k->bp_z1 = bp;
  k->cutoff_z1 = k->cutoff_state;
  alignas(16) float out[4];
  _mm_store_ps(out, bp);
  return (out[1] * 0.446683586f + out[0]) + out[2] * 0.251188636f;
}

// The three formant bands side by side in the lanes of SSE registers (lane 3 mirrors band
// 0 and is thrown away): the bank the fast block passes (block_passes.h) glide and filter, lane
// i with exactly the operations svf_update and svf_step use for band i. The bank is loaded from
// the engine at the start of a block and stored back at its end; in between, it is the bands'
// only copy. [audio thread; realtime-safe]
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
  bool angles_below_quarter;  // every prewarp angle x of a non-negative prewarp: x + 0.25 < 0.5
  bool glides_snap_testable;  // |m| < 1 and sticky_sq >= 1e-6 in every band (see the glides)
  bool tuning_moved;          // a glide or a coefficient changed since the load
};

// True when the prewarp angle x = (t_k * f) * (1 / 2pi) of every f in [+0, prewarp_max] lies
// in [+0, 1/4) and x + 0.25 (rounded) below 1/2 in every band, where the sine and the cosine
// take their shorter forms (simd_sin_turns_below_quarter): t_k and prewarp_max positive and
// finite, and the largest angle (rounding is monotonic) plus a quarter below 1/2. At every
// supported sample rate the largest angle is about 0.2495.
inline bool svf_bank_angles_below_quarter(const svf_coeffs* b) {
  for (int i = 0; i < 3; ++i) {
    const float x_max = (b[i].t_k * b[i].prewarp_max) * ONE_POLE_FS_TO_FS_2PI;
    if (!(fast_bits(b[i].t_k) < 0x7F800000u && fast_bits(b[i].prewarp_max) < 0x7F800000u &&
          fast_bits(x_max + 0.25f) < 0x3F000000u)) {
      return false;
    }
  }
  return true;
}

// Lanes 0..2 from bands 0..2, lane 3 from band 0.
#define SVF_BANK_GATHER(source, field) \
  _mm_setr_ps((source)[0].field, (source)[1].field, (source)[2].field, (source)[0].field)

inline void svf_bank_store_lanes(__m128 v, float* a, float* b, float* c) {
  _mm_store_ss(a, v);
  _mm_store_ss(b, _mm_shuffle_ps(v, v, 1));
  _mm_store_ss(c, _mm_movehl_ps(v, v));
}

#define SVF_BANK_SCATTER(bank_field, target, field) \
  svf_bank_store_lanes((bank_field), &(target)[0].field, &(target)[1].field, &(target)[2].field)

inline void svf_bank_set_targets(svf_bank* k, const Engine* e) {
  k->cutoff = SVF_BANK_GATHER(e->bands, cutoff);
  k->q = SVF_BANK_GATHER(e->bands, q);
}

// What a block whose bands stand still reads: the memories and the one set of coefficients
// the filter steps use (the smoothed cutoff for the first step's previous one).
inline void svf_bank_load_settled(svf_bank* k, const Engine* e) {
  const svf_coeffs* b = e->bands;
  const svf_state* s = e->band_states;
  k->cutoff_state = SVF_BANK_GATHER(b, cutoff_state);
  k->kf = SVF_BANK_GATHER(b, kf);
  k->kbl = SVF_BANK_GATHER(b, kbl);
  k->hp_hb = SVF_BANK_GATHER(b, hp_hb);
  k->hp_x = SVF_BANK_GATHER(b, hp_x);
  k->hp_z1 = SVF_BANK_GATHER(s, hp_z1);
  k->lp_z1 = SVF_BANK_GATHER(s, lp_z1);
  k->bp_z1 = SVF_BANK_GATHER(s, bp_z1);
  k->cutoff_z1 = SVF_BANK_GATHER(s, cutoff_z1);
}

inline void svf_bank_load(svf_bank* k, const Engine* e) {
  const svf_coeffs* b = e->bands;
  svf_bank_load_settled(k, e);
  k->q_state = SVF_BANK_GATHER(b, q_state);
  k->prewarp_state = SVF_BANK_GATHER(b, prewarp_state);
  k->k = SVF_BANK_GATHER(b, k);
  svf_bank_set_targets(k, e);
  k->m = SVF_BANK_GATHER(b, smooth.m_a1_up);
  k->sticky_sq = SVF_BANK_GATHER(b, smooth.sticky_sq);
  k->t_k = SVF_BANK_GATHER(b, t_k);
  k->prewarp_max = SVF_BANK_GATHER(b, prewarp_max);
  k->prewarp_k = SVF_BANK_GATHER(b, prewarp_k);
  k->prewarp_freq = SVF_BANK_GATHER(b, prewarp_freq);
  k->angles_below_quarter = svf_bank_angles_below_quarter(b);
  k->tuning_moved = false;
  k->glides_snap_testable = true;
  for (int i = 0; i < 3; ++i) {
    if (!(fast_abs(b[i].smooth.m_a1_up) < 1.0f && b[i].smooth.sticky_sq >= 1e-6f)) k->glides_snap_testable = false;
  }
}

inline void svf_bank_store_memories(const svf_bank* k, Engine* e) {
  svf_state* s = e->band_states;
  SVF_BANK_SCATTER(k->hp_z1, s, hp_z1);
  SVF_BANK_SCATTER(k->lp_z1, s, lp_z1);
  SVF_BANK_SCATTER(k->bp_z1, s, bp_z1);
  SVF_BANK_SCATTER(k->cutoff_z1, s, cutoff_z1);
}

// Writes back what the block changes: the memories always, the tuning when it moved.
inline void svf_bank_store(const svf_bank* k, Engine* e) {
  svf_coeffs* b = e->bands;
  svf_bank_store_memories(k, e);
  if (!k->tuning_moved) return;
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
}

inline __m128 svf_bank_smooth_step(__m128 y_z1, __m128 x, __m128 m) {
  return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y_z1, x), m), x);
}

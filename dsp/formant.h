// The sound of the effect: a vocal tract modelled as three formant resonances in parallel.
// Each band is a two-pole state-variable filter in topology-preserving form whose cutoff,
// Q and prewarp frequency glide by a sticky one-pole smoother (5 ms); its coefficients are
// recomputed only while a smoothed value moves, so a settled band costs three comparisons.
//
// The three bands run the same code on the same input, one after another; nothing in a band
// depends on another band, so the per-sample work can later run side by side in SIMD lanes
// (single-precision add and multiply round like the scalar ones) without changing a bit.
#pragma once

#include "engine.h"
#include "fast_math.h"
#include "smoothing.h"

// Sample-rate terms and the smoothing poles of one band. [not realtime]
inline void svf_set_sample_rate(svf_coeffs* c, float fs) {
  c->smooth.fs_2pi = fs * ONE_POLE_FS_TO_FS_2PI;
  c->smooth.changed = ONE_POLE_CHANGED_ALL;
  one_pole_refresh(&c->smooth);
  c->t_k = 3.14159274f / fs;
  c->prewarp_max = 0.499f * fs;
}

inline float svf_prewarp_target(const svf_coeffs* c) {
  return (c->cutoff - c->prewarp_freq) * c->prewarp_k + c->prewarp_freq;
}

// Smooths the tuning one sample toward its targets and recomputes what moved.
// forced: jump-free recompute of everything (used by svf_reset). Returns true when nothing
// had moved, so nothing was done. [audio thread; realtime-safe]
inline bool svf_update(svf_coeffs* c, bool forced) {
  const float m = c->smooth.m_a1_up;
  const float sticky_sq = c->smooth.sticky_sq;
  const float pw_target = svf_prewarp_target(c);
  bool pw_moved = true, q_moved = true, cutoff_moved = true;
  if (!forced) {
    cutoff_moved = !(c->cutoff == c->cutoff_state);
    pw_moved = !(pw_target == c->prewarp_state);
    q_moved = !(c->q == c->q_state);
    if (!cutoff_moved && !pw_moved && !q_moved) return true;
  }
  if (cutoff_moved) {
    c->cutoff_state = one_pole_stick_relative(one_pole_step(c->cutoff_state, c->cutoff, m), c->cutoff, sticky_sq);
    if (pw_moved) {
      c->prewarp_state =
          one_pole_stick_relative(one_pole_step(c->prewarp_state, pw_target, m), pw_target, sticky_sq);
      const float f = c->prewarp_state < c->prewarp_max ? c->prewarp_state : c->prewarp_max;
      const float x = (c->t_k * f) * ONE_POLE_FS_TO_FS_2PI;  // prewarp angle in turns, f / 2fs
      c->kf = fast_rcp(f) * (fast_sin_turns(x) * fast_rcp(fast_cos_turns(x)));
    }
    c->kbl = c->cutoff_state * c->kf;
  }
  // Without a cutoff glide the prewarp is left alone, even if it moved.
  if (q_moved) {
    c->q_state = one_pole_stick_absolute(one_pole_step(c->q_state, c->q, m), c->q, sticky_sq);
    c->k = fast_rcp(c->q_state);
  }
  c->hp_hb = c->k + c->kbl;
  c->hp_x = fast_rcp(1.0f + c->hp_hb * c->kbl);
  return false;
}

// Jumps the tuning to its targets and clears the memories. [thread that processes]
inline void svf_reset(svf_coeffs* c, svf_state* s) {
  c->cutoff_state = c->cutoff;
  c->q_state = c->q;
  c->prewarp_state = svf_prewarp_target(c);
  svf_update(c, true);
  s->hp_z1 = s->lp_z1 = s->bp_z1 = 0.0f;
  s->cutoff_z1 = c->cutoff;
}

// One sample through one band; returns the band-pass output (gain Q at the centre).
// [audio thread; realtime-safe]
inline float svf_step(const svf_coeffs* c, svf_state* s, float x) {
  // The previous sample's cutoff keeps the state consistent while the cutoff glides.
  const float kk = c->kf * s->cutoff_z1;
  const float lp_xz1 = kk * s->bp_z1 + s->lp_z1;
  const float bp_xz1 = kk * s->hp_z1 + s->bp_z1;
  const float hp = ((x - c->hp_hb * bp_xz1) - lp_xz1) * c->hp_x;
  const float bp = c->kbl * hp + bp_xz1;
  const float lp = c->kbl * bp + lp_xz1;
  s->hp_z1 = hp;
  s->lp_z1 = lp;
  s->bp_z1 = bp;
  s->cutoff_z1 = c->cutoff_state;
  return bp;
}

// Sets the three bands' cutoff and Q targets from the modulated pedal position p (0..1):
// blend two vocal settings, map jaw, tongue and color to the formants, scale by sex and age.
// [audio thread; realtime-safe]
// The two neighbouring vocal settings at pedal position p and the blend t between them:
// heel to toe, or with the mid setting heel to mid and mid to toe.
struct vocal_pair {
  const float* a;
  const float* b;
  float t;
};

inline vocal_pair vocal_neighbours(const Engine* e, float p) {
  if (!e->mid_on) return {e->heel, e->toe, p};
  if (p + p >= 1.0f) return {e->mid, e->toe, (p + p) - 1.0f};
  return {e->heel, e->mid, p + p};
}

inline void vocal_targets(Engine* e, float p) {
  const vocal_pair pair = vocal_neighbours(e, p);
  const float* a = pair.a;
  const float* b = pair.b;
  const float t = pair.t;
  float v[VOCAL_CONTROLS];
  for (int i = 0; i < VOCAL_CONTROLS; ++i) v[i] = (b[i] - a[i]) * t + a[i];

  const float f1 = fast_pow2(v[VOCAL_JAW] * 2.03242159f + 7.78135967f);      // 220..900 Hz
  const float f2 = fast_pow2(v[VOCAL_TONGUE] * 1.8845228f + 9.3442955f);     // 650..2400 Hz
  const float f3 = fast_pow2(v[VOCAL_COLOR] * 0.63226819f + 10.9657841f);    // 2000..3100 Hz
  // Bilinear blend over sex and age of the corner factors 1.0, 1.18, 1.35 and 1.45.
  const float u = 1.0f - v[VOCAL_SEX];
  const float w = 1.0f - v[VOCAL_AGE];
  const float s = ((u * 0.100000024f + 0.350000024f) - u * 0.179999948f) * w + (u * 0.179999948f + 1.0f);

  e->bands[0].cutoff = f1 * s;
  e->bands[0].q = (f1 * s) * 0.0125f;  // 80 Hz bandwidth
  e->bands[1].cutoff = f2 * s;
  e->bands[1].q = (f2 * s) * 0.00999999978f;  // 100 Hz
  e->bands[2].cutoff = s * f3;
  e->bands[2].q = (s * f3) * 0.00833333377f;  // 120 Hz
}

// Updates the three bands' tuning; true when none of them had anything to move.
inline bool formant_update(Engine* e) {
  bool settled = true;
  for (int i = 0; i < 3; ++i) settled = svf_update(&e->bands[i], false) && settled;
  return settled;
}

// Steps the three bands on one input and sums them: the second formant 7 dB and the third
// 12 dB below the first.
inline float formant_step(Engine* e, float x) {
  float bp[3];
  for (int i = 0; i < 3; ++i) bp[i] = svf_step(&e->bands[i], &e->band_states[i], x);
  return (bp[1] * 0.446683586f + bp[0]) + bp[2] * 0.251188636f;
}

// One sample through the three bands. Once all three bands found nothing to move, updating
// them again is a no-op until their targets change, so it is skipped (vocal_targets' caller
// clears bands_settled). [audio thread; realtime-safe]
inline float formant_filter(Engine* e, float x) {
  if (!e->bands_settled) e->bands_settled = formant_update(e);
  return formant_step(e, x);
}

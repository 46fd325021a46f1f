// The block passes compiled for AVX2 (no FMA: the build forbids contraction and FMA is not
// enabled), for processors that have it. The serial passes are the baseline's, in VEX
// encoding; the LFO shapes and the band targets run eight samples per 256-bit step, the
// coefficients two. The shared headers come first,
// compiled for the baseline, so that an out-of-line copy of one of their inline functions
// never holds AVX2 code.
#include <emmintrin.h>
#include <immintrin.h>

#include <initializer_list>
#include <limits>

#include "block_passes.h"
#include "fast_math.h"
#include "fast_math_simd.h"
#include "formant.h"
#include "formant_simd.h"
#include "lfo.h"
#include "lfo_simd.h"
#include "smoothing.h"

// Everything below is compiled for AVX2, each compiler by its own pragma.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC target("avx2")
#endif

#include "fast_math_avx2.h"

namespace {

// simd_select in one instruction: blendv takes each lane from the sign bit of the mask, and
// every mask here is a comparison's all ones or all zeros.
inline __m128 lane_select(__m128 mask, __m128 if_set, __m128 if_clear) { return _mm_blendv_ps(if_clear, if_set, mask); }
constexpr uint32_t BAND_STRIDE = 3;

#include "block_passes_impl.h"
#include "block_schedule_impl.h"

inline __m256 avx2_set1(float x) { return _mm256_set1_ps(x); }

// pass_inputs, eight samples per step.
__attribute__((noinline)) void pass_inputs(const float* in, Chunk* c) {
  uint32_t i = 0;
  for (; i + 8 <= c->n; i += 8) {
    const __m256i b = _mm256_castps_si256(_mm256_loadu_ps(in + i));
    const __m256i exponent = _mm256_and_si256(_mm256_srli_epi32(b, 23), _mm256_set1_epi32(0xFF));
    const __m256 x = _mm256_castsi256_ps(_mm256_and_si256(b, _mm256_cmpgt_epi32(_mm256_set1_epi32(191), exponent)));
    _mm256_storeu_ps(c->x + i, x);
    _mm256_storeu_ps(c->a + i, avx2_abs(x));
  }
  inputs_from(in, c, i);
}

// lfo_shape_value4 for eight warped phases.
inline __m256 lfo_shape_value8(__m256 q, float w, __m256 hold) {
  const __m256 half = avx2_set1(0.5f);
  if (w < 2.0f) {
    const __m256 t = _mm256_add_ps(_mm256_mul_ps(avx2_abs(_mm256_sub_ps(q, half)), avx2_set1(-4.0f)), avx2_set1(1.0f));
    const __m256 x = _mm256_mul_ps(t, avx2_set1(0.25f));
    // Below one turn either way, as the warped phase keeps it, the fraction is x + 1 for a
    // negative x and x + 0 (which turns -0 into +0) for the rest, as fast_frac finds it.
    const __m256 one = avx2_set1(1.0f);
    const bool within_a_turn = _mm256_movemask_ps(_mm256_cmp_ps(avx2_abs(x), one, _CMP_LT_OQ)) == 0xFF;
    const __m256 c = within_a_turn
                         ? avx2_sin_turns_of_frac(_mm256_add_ps(x, _mm256_and_ps(_mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_LT_OQ), one)))
                         : avx2_sin_turns(x);
    return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(t, c), avx2_set1(w - 1.0f)), c);
  }
  if (w < 2.99900007f) {
    const float a = fast_rcp(3.0f - w) * 4.0f;
    const __m256 r = _mm256_sub_ps(_mm256_mul_ps(avx2_set1(a), q), avx2_set1(1.0f));
    __m256 v = avx2_select(_mm256_cmp_ps(q, half, _CMP_LT_OS), r, _mm256_sub_ps(avx2_set1(a * 0.5f), r));
    v = avx2_select(_mm256_cmp_ps(v, avx2_set1(-1.0f), _CMP_LT_OS), avx2_set1(-1.0f), v);
    v = avx2_select(_mm256_cmp_ps(v, avx2_set1(1.0f), _CMP_GT_OS), avx2_set1(1.0f), v);
    return v;
  }
  const __m256 sq = avx2_select(_mm256_cmp_ps(q, half, _CMP_LT_OS), avx2_set1(1.0f),
                                avx2_select(_mm256_cmp_ps(q, half, _CMP_EQ_OQ), _mm256_setzero_ps(), avx2_set1(-1.0f)));
  const float t = w - 3.0f > 0.0f ? w - 3.0f : 0.0f;
  return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(hold, sq), avx2_set1(t)), sq);
}

// The lanes where the reported phase passed a whole turn, by the baseline's two tests (its
// lfo_wrap_lanes says why the simple range needs only the first).
template <bool kSimple>
inline __m256 lfo_wrap_lanes8(__m256 ps, __m256 ds) {
  if (kSimple) return _mm256_cmp_ps(_mm256_sub_ps(ps, ds), _mm256_setzero_ps(), _CMP_LT_OS);
  return _mm256_cmp_ps(avx2_floor(ps), avx2_floor(_mm256_sub_ps(ps, ds)), _CMP_NEQ_UQ);
}

// Pass 2, eight samples per step.
template <bool kSimple>
__attribute__((noinline)) void pass_lfo_and_position(Engine* e, Chunk* c, bool last_chunk, bool positions) {
  const float gain = e->lfo_on * e->lfo_depth;
  const bool shapes = lfo_shapes_needed(e);
  const float s = e->lfo_skew;
  const __m256 s1 = avx2_set1(s), s2 = avx2_set1(s + s);
  const __m256 rise_k = avx2_set1(e->lfo_rise_k), fall_k = avx2_set1(e->lfo_fall_k);
  const __m256 offset = avx2_set1(e->lfo_sync_offset);
  const __m256 position = avx2_set1(e->position);
  const __m256 simple_d = avx2_set1(simple_phase_step(e));
  // Locals, not fields: the stores into the chunk could otherwise alias them.
  const bool sync = e->lfo_sync != 0;
  const float shape = e->lfo_shape;
  const float bias = e->lfo_bias;
  float hold = e->lfo_hold;
  uint64_t rand_state = e->rand_state;
  for (uint32_t g = 0; g < c->n; g += 8) {
    const uint32_t count = c->n - g < 8 ? c->n - g : 8;
    const __m256 phases = _mm256_loadu_ps(c->phase + g);
    const __m256 ds = kSimple ? simple_d : _mm256_loadu_ps(c->d + g);
    const __m256 ps = sync ? avx2_frac(_mm256_add_ps(phases, offset)) : phases;
    const int wraps = _mm256_movemask_ps(lfo_wrap_lanes8<kSimple>(ps, ds)) & ((1 << count) - 1);
    const bool chunk_end = g + 8 >= c->n, last_group = last_chunk && chunk_end;
    // Mostly no lane wraps, and every lane holds the same value.
    __m256 holds = _mm256_set1_ps(hold);
    if (wraps) {
      alignas(32) float lanes[8];
      for (uint32_t j = 0; j < 8; ++j) {
        if (wraps & (1 << j)) hold = rand_float(&rand_state);
        lanes[j] = hold;
      }
      holds = _mm256_load_ps(lanes);
    }
    // Before the chunk's last group, with no shape and no position wanted, only the draws count.
    if (!shapes && !positions && !chunk_end) continue;
    __m256 value = _mm256_setzero_ps();
    if (shapes || last_group) {
      const __m256 rise = _mm256_mul_ps(rise_k, ps);
      const __m256 fall = _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(ps, avx2_set1(1.0f)), s2), fall_k);
      const __m256 q = avx2_select(_mm256_cmp_ps(s1, ps, _CMP_GT_OS), rise, fall);
      const __m256 v = lfo_shape_value8(q, shape, holds);
      value = _mm256_mul_ps(_mm256_add_ps(v, avx2_set1(bias)), avx2_set1(gain));
    }
    if (positions || chunk_end) {
      __m256 p = _mm256_add_ps(_mm256_add_ps(position, _mm256_loadu_ps(c->env + g)), value);
      p = avx2_select(_mm256_cmp_ps(p, _mm256_setzero_ps(), _CMP_GE_OS), p, _mm256_setzero_ps());
      p = avx2_select(_mm256_cmp_ps(p, avx2_set1(1.0f), _CMP_GT_OS), avx2_set1(1.0f), p);
      _mm256_storeu_ps(c->p + g, p);
    }
    if (last_group) {
      alignas(32) float lanes[8];
      _mm256_store_ps(lanes, ps);
      e->out_lfo_phase = lanes[count - 1];
      _mm256_store_ps(lanes, value);
      e->out_lfo = lanes[count - 1];
    }
  }
  e->lfo_hold = hold;
  e->rand_state = rand_state;
  pad_to_eight(c->p, c->n);
}

// The random draws of pass 2 alone, for a chunk that wants neither shapes nor positions.
template <bool kSimple>
inline __attribute__((always_inline)) void lfo_draws(Engine* e, const Chunk* c) {
  const bool sync = e->lfo_sync != 0;
  const __m256 offset = avx2_set1(e->lfo_sync_offset), simple_d = avx2_set1(simple_phase_step(e));
  for (uint32_t g = 0; g < c->n; g += 8) {
    const uint32_t count = c->n - g < 8 ? c->n - g : 8;
    const __m256 phases = _mm256_loadu_ps(c->phase + g);
    const __m256 ds = kSimple ? simple_d : _mm256_loadu_ps(c->d + g);
    const __m256 ps = sync ? avx2_frac(_mm256_add_ps(phases, offset)) : phases;
    const int wraps = _mm256_movemask_ps(lfo_wrap_lanes8<kSimple>(ps, ds)) & ((1 << count) - 1);
    for (int lanes = wraps; lanes; lanes &= lanes - 1) e->lfo_hold = rand_float(&e->rand_state);
  }
}

template <bool kSimple>
__attribute__((noinline)) void pass_lfo_draws(Engine* e, const Chunk* c) { lfo_draws<kSimple>(e, c); }

// Per-sample band vectors of eight samples from three vectors over them.
inline __attribute__((always_inline)) void transpose_bands8(__m256 b0, __m256 b1, __m256 b2, __m128* out) {
  transpose_bands(_mm256_castps256_ps128(b0), _mm256_castps256_ps128(b1), _mm256_castps256_ps128(b2), out);
  transpose_bands(_mm256_extractf128_ps(b0, 1), _mm256_extractf128_ps(b1, 1), _mm256_extractf128_ps(b2, 1), out + 4);
}

// The vocal blend of one control at pedal blend t between a and a + ab (ab = b - a).
inline __m256 vocal_blend8(__m256 a, __m256 ab, __m256 t) { return _mm256_add_ps(_mm256_mul_ps(ab, t), a); }

// The formants' scale over sex and age (vocal_targets' s) from their blended values.
inline __m256 sex_age_scale8(__m256 sex, __m256 age) {
  const __m256 one = avx2_set1(1.0f);
  const __m256 u = _mm256_sub_ps(one, sex);
  const __m256 w = _mm256_sub_ps(one, age);
  const __m256 u18 = _mm256_mul_ps(u, avx2_set1(0.179999948f));
  return _mm256_add_ps(
      _mm256_mul_ps(_mm256_sub_ps(_mm256_add_ps(_mm256_mul_ps(u, avx2_set1(0.100000024f)), avx2_set1(0.350000024f)), u18), w),
      _mm256_add_ps(u18, one));
}

// True when the settings the pedal blends between agree on sex and on age, bit for bit: the
// blend of each is then (b - a) * t + a = +0 * t + a for every t the pedal gives (t >= +0),
// which is a, or +0 for a = -0, and 1 - v, the first use of either, is the same for both
// zeros. So the scale is one value for every sample.
bool sex_age_fixed(const Engine* e) {
  for (int i : {VOCAL_SEX, VOCAL_AGE}) {
    if (fast_bits(e->toe[i]) != fast_bits(e->heel[i])) return false;
    if (e->mid_on && fast_bits(e->mid[i]) != fast_bits(e->heel[i])) return false;
  }
  return true;
}

// The blend constants of pass 3 for one pair of neighbouring settings: each control's a and
// b - a, taken once per call rather than once per step (the stores into the chunk could alias
// the settings, so the compiler would read them again at every step).
struct vocal_span8 {
  __m256 a[VOCAL_CONTROLS], ab[VOCAL_CONTROLS];
};

vocal_span8 vocal_span_of(const float* a, const float* b) {
  vocal_span8 s;
  for (int i = 0; i < VOCAL_CONTROLS; ++i) s.a[i] = avx2_set1(a[i]), s.ab[i] = avx2_set1(b[i] - a[i]);
  return s;
}

// The constants of pass 3 within a call.
struct targets_setup8 {
  bool mid_on, fixed_scale;
  vocal_span8 lower, upper;  // without the mid setting heel to toe; with it, heel to mid and mid to toe
  __m256 scale;              // the scale when fixed_scale
};

targets_setup8 targets_setup_of(const Engine* e) {
  const bool mid_on = e->mid_on != 0;
  targets_setup8 t{mid_on, sex_age_fixed(e), vocal_span_of(e->heel, mid_on ? e->mid : e->toe), vocal_span_of(e->mid, e->toe),
                   _mm256_setzero_ps()};
  t.scale = sex_age_scale8(t.lower.a[VOCAL_SEX], t.lower.a[VOCAL_AGE]);
  return t;
}

// vocal_targets' three cutoffs for the eight pedal positions p, one band per vector.
inline __attribute__((always_inline)) void cutoffs_of8(const targets_setup8& ts, __m256 p, __m256* c1, __m256* c2,
                                                       __m256* c3) {
  const __m256 one = avx2_set1(1.0f);
  __m256 v[VOCAL_CONTROLS];
  if (ts.mid_on) {
    const __m256 pp = _mm256_add_ps(p, p);
    const __m256 up = _mm256_cmp_ps(pp, one, _CMP_GE_OS);
    const __m256 t = avx2_select(up, _mm256_sub_ps(pp, one), pp);
    // Unrolled, so that the five blends stay in registers.
#pragma GCC unroll 5
    for (int i = 0; i < VOCAL_CONTROLS; ++i) {
      v[i] = vocal_blend8(avx2_select(up, ts.upper.a[i], ts.lower.a[i]), avx2_select(up, ts.upper.ab[i], ts.lower.ab[i]), t);
    }
  } else {
#pragma GCC unroll 5
    for (int i = 0; i < VOCAL_CONTROLS; ++i) v[i] = vocal_blend8(ts.lower.a[i], ts.lower.ab[i], p);
  }
  const __m256 f1 = avx2_pow2(_mm256_add_ps(_mm256_mul_ps(v[VOCAL_JAW], avx2_set1(2.03242159f)), avx2_set1(7.78135967f)));
  const __m256 f2 = avx2_pow2(_mm256_add_ps(_mm256_mul_ps(v[VOCAL_TONGUE], avx2_set1(1.8845228f)), avx2_set1(9.3442955f)));
  const __m256 f3 = avx2_pow2(_mm256_add_ps(_mm256_mul_ps(v[VOCAL_COLOR], avx2_set1(0.63226819f)), avx2_set1(10.9657841f)));
  const __m256 s = ts.fixed_scale ? ts.scale : sex_age_scale8(v[VOCAL_SEX], v[VOCAL_AGE]);
  *c1 = _mm256_mul_ps(f1, s), *c2 = _mm256_mul_ps(f2, s), *c3 = _mm256_mul_ps(f3, s);
}

// Pass 3, eight samples per step, lane j for sample j.
__attribute__((noinline)) void pass_targets(const Engine* e, Chunk* c, uint32_t n) {
  const targets_setup8 ts = targets_setup_of(e);
  // The Q targets from the transposed cutoffs, each band's factor in its lane: the same
  // products as in vocal_targets, with no second transpose.
  const __m128 q_factors = _mm_setr_ps(0.0125f, 0.00999999978f, 0.00833333377f, 0.0125f);
  for (uint32_t g = 0; g < n; g += 8) {
    __m256 c1, c2, c3;
    cutoffs_of8(ts, _mm256_loadu_ps(c->p + g), &c1, &c2, &c3);
    __m128 cutoffs[8];
    transpose_bands8(c1, c2, c3, cutoffs);
    // Unrolled, so that the transposed cutoffs go from registers to the chunk.
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
      c->cutoff[g + j] = cutoffs[j];
      c->q[g + j] = _mm_mul_ps(cutoffs[j], q_factors);
    }
  }
}

// Pass 5 over the packed bands, eight values (two samples and two thirds) per step. Every
// band has the same prewarp constants (one sample rate sets them all; block_passes_run_avx2
// checks), so the lanes need no pattern. The last step reads up to seven values past the
// chunk's end, which repeat its last sample.
//
// The first half: three steps beside the first three of every eight samples of the Q glides'
// loop, 3n / 8 steps for n samples. The sine and cosine take their shorter forms where the
// baseline's angles_step says they may.
angle_steps angles_load(const svf_bank* k, Chunk* c) {
  return {k->t_k, k->prewarp_max, k->angles_below_quarter, 0, (BAND_STRIDE * c->n + 7) / 8};
}

void angles_pad(Chunk* c) {
  const __m128 last_ps = band_load(c->ps, c->n - 1);
  for (uint32_t i = c->n; i < c->n + 3; ++i) band_store(c->ps, i, last_ps);
}

constexpr bool angle_step_beside(uint32_t j) { return j < 3; }

inline __attribute__((always_inline)) void angles_step(angle_steps* a, Chunk* c) {
  if (a->next >= a->steps) return;
  const uint32_t i = 8 * a->next++;
  const __m256 t_k = _mm256_broadcastss_ps(a->t_k), prewarp_max = _mm256_broadcastss_ps(a->prewarp_max);
  const __m256 f = _mm256_min_ps(_mm256_loadu_ps(c->ps + i), prewarp_max);
  const __m256 x = _mm256_mul_ps(_mm256_mul_ps(t_k, f), avx2_set1(ONE_POLE_FS_TO_FS_2PI));
  _mm256_storeu_ps(c->kf + i, f);
  if (a->below_quarter && _mm256_movemask_ps(f) == 0) {
    _mm256_storeu_ps(c->kbl + i, avx2_sin_turns_below_quarter(x));
    _mm256_storeu_ps(c->hp_x + i, avx2_cos_turns_below_quarter(x));
  } else {
    _mm256_storeu_ps(c->kbl + i, avx2_sin_turns(x));
    _mm256_storeu_ps(c->hp_x + i, avx2_cos_turns(x));
  }
}

// The second half, in two loops: each has short dependency chains, so the processor overlaps
// many steps of it, where one loop over the chain of four reciprocals would wait on its
// latency. The tangent's two factors wait in kbl and hp_x.
__attribute__((noinline)) void pass_coefficients(svf_bank* k, Chunk* c) {
  const uint32_t m = BAND_STRIDE * c->n;
  const __m128 last_cs = band_load(c->cs, c->n - 1), last_qs = band_load(c->qs, c->n - 1);
  for (uint32_t i = c->n; i < c->n + 3; ++i) band_store(c->cs, i, last_cs), band_store(c->qs, i, last_qs);
  const __m256 one = _mm256_set1_ps(1.0f);
  const uint32_t from = 8 * c->coefficients_done;
  for (uint32_t i = from; i < m; i += 8) {
    const __m256 kf = _mm256_mul_ps(avx2_rcp(_mm256_loadu_ps(c->kf + i)),
                                    _mm256_mul_ps(_mm256_loadu_ps(c->kbl + i), avx2_rcp(_mm256_loadu_ps(c->hp_x + i))));
    const __m256 kbl = _mm256_mul_ps(_mm256_loadu_ps(c->cs + i), kf);
    _mm256_storeu_ps(c->kf + i, kf);
    _mm256_storeu_ps(c->kbl + i, kbl);
    _mm256_storeu_ps(c->hp_hb + i, _mm256_add_ps(avx2_rcp(_mm256_loadu_ps(c->qs + i)), kbl));
  }
  for (uint32_t i = from; i < m; i += 8) {
    const __m256 hp_hb = _mm256_loadu_ps(c->hp_hb + i), kbl = _mm256_loadu_ps(c->kbl + i);
    _mm256_storeu_ps(c->hp_x + i, avx2_rcp(_mm256_add_ps(one, _mm256_mul_ps(hp_hb, kbl))));
  }
  bank_take_last_coefficients(k, c);
}

void coefficients_prepare(Chunk* c) {
  const __m128 last_cs = band_load(c->cs, c->n - 1), last_qs = band_load(c->qs, c->n - 1);
  for (uint32_t i = c->n; i < c->n + 3; ++i) band_store(c->cs, i, last_cs), band_store(c->qs, i, last_qs);
}

uint32_t coefficient_steps(uint32_t n) { return (BAND_STRIDE * n + 7) / 8; }

// Sample i's values end at 3i + 2; six samples more.
inline uint32_t coefficient_steps_before(uint32_t i) { return (BAND_STRIDE * (i + 7) + 7) / 8; }

// The last three places of a group: three steps of eight values, as many as the angles. A
// step reads the Q states of its samples only once the loop is a group past them: the loop
// stores them one sample at a time, and a wide load across such stores made just before
// waits for them to reach the cache, which stalls the loop (measured: slower than no steps).
constexpr bool coefficient_step_beside(uint32_t j) { return j >= 5; }

inline uint32_t coefficient_steps_ready(uint32_t angles_done, uint32_t samples_done) {
  const uint32_t glided = samples_done < 8 ? 0 : BAND_STRIDE * (samples_done - 8) / 8;
  return angles_done < glided ? angles_done : glided;
}

inline __attribute__((always_inline)) void coefficient_step(Chunk* c, uint32_t j) {
  const uint32_t i = 8 * j;
  const __m256 kf = _mm256_mul_ps(avx2_rcp(_mm256_loadu_ps(c->kf + i)),
                                  _mm256_mul_ps(_mm256_loadu_ps(c->kbl + i), avx2_rcp(_mm256_loadu_ps(c->hp_x + i))));
  const __m256 kbl = _mm256_mul_ps(_mm256_loadu_ps(c->cs + i), kf);
  const __m256 hp_hb = _mm256_add_ps(avx2_rcp(_mm256_loadu_ps(c->qs + i)), kbl);
  _mm256_storeu_ps(c->kf + i, kf);
  _mm256_storeu_ps(c->kbl + i, kbl);
  _mm256_storeu_ps(c->hp_hb + i, hp_hb);
  _mm256_storeu_ps(c->hp_x + i, avx2_rcp(_mm256_add_ps(avx2_set1(1.0f), _mm256_mul_ps(hp_hb, kbl))));
}

// The output, eight samples per step: the band outputs of samples i..i+3 and i+4..i+7 side by
// side in the two halves, transposed into one vector per band, then the weighted sum and the
// blend with the settled smoothers.
inline __attribute__((always_inline)) void output_of_chunk(Engine* e, const Chunk* c, float* out) {
  const blend_state b = blend_load(e);
  if (!blend_settled(b)) return output_serial(e, c, out, 0);
  const __m256 mix = avx2_set1(b.mix), bypass = avx2_set1(b.bypass);
  const __m256 w1 = avx2_set1(0.446683586f), w2 = avx2_set1(0.251188636f);
  uint32_t i = 0;
  for (; i + 8 <= c->n; i += 8) {
    const __m256 r0 = _mm256_insertf128_ps(_mm256_castps128_ps256(c->bp[i]), c->bp[i + 4], 1);
    const __m256 r1 = _mm256_insertf128_ps(_mm256_castps128_ps256(c->bp[i + 1]), c->bp[i + 5], 1);
    const __m256 r2 = _mm256_insertf128_ps(_mm256_castps128_ps256(c->bp[i + 2]), c->bp[i + 6], 1);
    const __m256 r3 = _mm256_insertf128_ps(_mm256_castps128_ps256(c->bp[i + 3]), c->bp[i + 7], 1);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 b0 = _mm256_shuffle_ps(t0, t2, 0x44), b1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 b2 = _mm256_shuffle_ps(t1, t3, 0x44);
    const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(b1, w1), b0), _mm256_mul_ps(b2, w2));
    const __m256 x = _mm256_loadu_ps(c->x + i);
    const __m256 w = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(y, x), mix), x);
    _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(w, x), bypass), x));
  }
  output_serial(e, c, out, i);
}

__attribute__((noinline)) void pass_output(Engine* e, const Chunk* c, float* out) { output_of_chunk(e, c, out); }

// The check of pass_tuning_on_targets two samples per step after the first: the targets of
// samples i and i + 1 side by side, and the states before them, which are the targets of
// samples i - 1 and i once those landed, one load each from the per-sample targets.
__attribute__((noinline)) uint32_t pass_tuning_on_targets(svf_bank* k, Chunk* c) {
  if (!tuning_check_allowed(k)) return 0;
  __m128 cs = k->cutoff_state, ps = k->prewarp_state;
  if (!tuning_sample_lands(k, c, 0, &cs, &ps)) return 0;
  const __m256 rel = avx2_set1(0.0009f), one = avx2_set1(1.0f);
  const __m256 pf = _mm256_broadcast_ps(&k->prewarp_freq), pk = _mm256_broadcast_ps(&k->prewarp_k);
  // The prewarp targets of the samples before, i - 1 and i, are those the step before computed
  // for i - 1 (or the first sample's check, for sample 0) and this step for i.
  __m256 pw_before = _mm256_set_m128(ps, ps);
  uint32_t i = 1;
  for (; i + 2 <= c->n; i += 2) {
    const __m256 t = _mm256_loadu_ps(reinterpret_cast<const float*>(c->cutoff + i));
    const __m256 t0 = _mm256_loadu_ps(reinterpret_cast<const float*>(c->cutoff + i - 1));
    const __m256 pwt = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(t, pf), pk), pf);
    const __m256 pw0 = _mm256_permute2f128_ps(pw_before, pwt, 0x21);
    pw_before = pwt;
    const __m256 cutoff_ok = _mm256_and_ps(_mm256_cmp_ps(avx2_abs(_mm256_sub_ps(t0, t)), _mm256_mul_ps(t, rel), _CMP_LT_OQ),
                                           _mm256_cmp_ps(t, one, _CMP_GE_OQ));
    const __m256 pw_ok = _mm256_and_ps(_mm256_cmp_ps(avx2_abs(_mm256_sub_ps(pw0, pwt)), _mm256_mul_ps(pwt, rel), _CMP_LT_OQ),
                                       _mm256_cmp_ps(pwt, one, _CMP_GE_OQ));
    const int lands = _mm256_movemask_ps(_mm256_and_ps(cutoff_ok, pw_ok));
    if ((lands & 0x77) != 0x77) {
      if ((lands & 7) == 7) {
        band_store(c->cs, i, _mm256_castps256_ps128(t));
        band_store(c->ps, i, _mm256_castps256_ps128(pwt));
        ++i;
      }
      tuning_check_finish(k, c, i);
      return i;
    }
    band_store(c->cs, i, _mm256_castps256_ps128(t));
    band_store(c->ps, i, _mm256_castps256_ps128(pwt));
    band_store(c->cs, i + 1, _mm256_extractf128_ps(t, 1));
    band_store(c->ps, i + 1, _mm256_extractf128_ps(pwt, 1));
  }
  if (i < c->n) {
    cs = c->cutoff[i - 1], ps = pw_target_of(k, cs);
    if (tuning_sample_lands(k, c, i, &cs, &ps)) ++i;
  }
  tuning_check_finish(k, c, i);
  return i;
}

// True when the three bands' prewarp constants are equal, as one sample rate sets them.
bool bands_share_prewarp_constants(const Engine* e) {
  for (int i = 1; i < 3; ++i) {
    if (fast_bits(e->bands[i].t_k) != fast_bits(e->bands[0].t_k) ||
        fast_bits(e->bands[i].prewarp_max) != fast_bits(e->bands[0].prewarp_max)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// A settled block uses no prewarp constant, so it runs here whatever they are.
BLOCK_PASSES_CALL void block_passes_run_avx2(Engine* e, const float* in, float* out, uint32_t n) {
  if (run_if_settled(e, in, out, n)) return;
  if (!bands_share_prewarp_constants(e)) return block_passes_run_sse2(e, in, out, n);
  run_moving(e, in, out, n);
}

#if defined(__clang__)
#pragma clang attribute pop
#endif

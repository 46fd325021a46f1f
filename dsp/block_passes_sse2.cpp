// The block passes for the SSE2 baseline that every x86-64 processor runs.
#include <emmintrin.h>

#include <limits>

#include "block_passes.h"
#include "fast_math.h"
#include "fast_math_simd.h"
#include "formant.h"
#include "formant_simd.h"
#include "lfo.h"
#include "lfo_simd.h"
#include "smoothing.h"

namespace {

inline __m128 lane_select(__m128 mask, __m128 if_set, __m128 if_clear) { return simd_select(mask, if_set, if_clear); }
constexpr uint32_t BAND_STRIDE = 4;

#include "block_passes_impl.h"
#include "block_schedule_impl.h"

// pass_inputs, four samples per step.
__attribute__((noinline)) void pass_inputs(const float* in, Chunk* c) {
  uint32_t i = 0;
  for (; i + 4 <= c->n; i += 4) {
    const __m128i b = _mm_castps_si128(_mm_loadu_ps(in + i));
    const __m128i exponent = _mm_and_si128(_mm_srli_epi32(b, 23), _mm_set1_epi32(0xFF));
    const __m128 x = _mm_castsi128_ps(_mm_and_si128(b, _mm_cmplt_epi32(exponent, _mm_set1_epi32(191))));
    _mm_store_ps(c->x + i, x);
    _mm_store_ps(c->a + i, simd_abs(x));
  }
  inputs_from(in, c, i);
}

// The lanes where the reported phase p passed a whole turn: fast_floor(p) differs from
// fast_floor(p - d). In the simple range p lies in [+0, 1) (the phase itself, or fast_frac of
// the phase plus an offset in [+0, 1]) and d in [0, 1), so fast_floor(p) is +0, and
// fast_floor(p - d) is +0 too, or -1 exactly where p - d < 0: one subtraction and one
// comparison find the same lanes.
template <bool kSimple>
inline __m128 lfo_wrap_lanes(__m128 ps, __m128 ds) {
  if (kSimple) return _mm_cmplt_ps(_mm_sub_ps(ps, ds), _mm_setzero_ps());
  return _mm_cmpneq_ps(simd_floor(ps), simd_floor(_mm_sub_ps(ps, ds)));
}

// Pass 2, four samples per step.
template <bool kSimple>
__attribute__((noinline)) void pass_lfo_and_position(Engine* e, Chunk* c, bool last_chunk, bool positions) {
  const float gain = e->lfo_on * e->lfo_depth;
  const bool shapes = lfo_shapes_needed(e);
  const float s = e->lfo_skew;
  const __m128 s1 = _mm_set1_ps(s), s2 = _mm_set1_ps(s + s);
  const __m128 rise_k = _mm_set1_ps(e->lfo_rise_k), fall_k = _mm_set1_ps(e->lfo_fall_k);
  const __m128 offset = _mm_set1_ps(e->lfo_sync_offset);
  const __m128 position = _mm_set1_ps(e->position);
  const __m128 simple_d = _mm_set1_ps(simple_phase_step(e));
  // Locals, not fields: the stores into the chunk could otherwise alias them.
  const bool sync = e->lfo_sync != 0;
  const float shape = e->lfo_shape;
  const float bias = e->lfo_bias;
  float hold = e->lfo_hold;
  uint64_t rand_state = e->rand_state;
  for (uint32_t g = 0; g < c->n; g += 4) {
    const uint32_t count = c->n - g < 4 ? c->n - g : 4;
    const __m128 phases = _mm_load_ps(c->phase + g);
    const __m128 ds = kSimple ? simple_d : _mm_load_ps(c->d + g);
    const __m128 ps = sync ? simd_frac(_mm_add_ps(phases, offset)) : phases;
    const int wraps = _mm_movemask_ps(lfo_wrap_lanes<kSimple>(ps, ds)) & ((1 << count) - 1);
    const bool chunk_end = g + 4 >= c->n, last_group = last_chunk && chunk_end;
    // Mostly no lane wraps, and every lane holds the same value.
    __m128 holds = _mm_set1_ps(hold);
    if (wraps) {
      alignas(16) float lanes[4];
      for (uint32_t j = 0; j < 4; ++j) {
        if (wraps & (1 << j)) hold = rand_float(&rand_state);
        lanes[j] = hold;
      }
      holds = _mm_load_ps(lanes);
    }
    // Before the chunk's last group, with no shape and no position wanted, only the draws count.
    if (!shapes && !positions && !chunk_end) continue;
    __m128 value = _mm_setzero_ps();
    if (shapes || last_group) {
      const __m128 rise = _mm_mul_ps(rise_k, ps);
      const __m128 fall = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(ps, _mm_set1_ps(1.0f)), s2), fall_k);
      const __m128 q = lane_select(_mm_cmpgt_ps(s1, ps), rise, fall);
      const __m128 v = lfo_shape_value4(q, shape, holds);
      value = _mm_mul_ps(_mm_add_ps(v, _mm_set1_ps(bias)), _mm_set1_ps(gain));
    }
    if (positions || chunk_end) {
      __m128 p = _mm_add_ps(_mm_add_ps(position, _mm_load_ps(c->env + g)), value);
      p = lane_select(_mm_cmpge_ps(p, _mm_setzero_ps()), p, _mm_setzero_ps());
      p = lane_select(_mm_cmpgt_ps(p, _mm_set1_ps(1.0f)), _mm_set1_ps(1.0f), p);
      _mm_store_ps(c->p + g, p);
    }
    if (last_group) {
      alignas(16) float lanes[4];
      _mm_store_ps(lanes, ps);
      e->out_lfo_phase = lanes[count - 1];
      _mm_store_ps(lanes, value);
      e->out_lfo = lanes[count - 1];
    }
  }
  e->lfo_hold = hold;
  e->rand_state = rand_state;
  pad_to_eight(c->p, c->n);
}

// The check of pass_tuning_on_targets one sample at a time.
__attribute__((noinline)) uint32_t pass_tuning_on_targets(svf_bank* k, Chunk* c) {
  if (!tuning_check_allowed(k)) return 0;
  __m128 cs = k->cutoff_state, ps = k->prewarp_state;
  uint32_t i = 0;
  while (i < c->n && tuning_sample_lands(k, c, i, &cs, &ps)) ++i;
  tuning_check_finish(k, c, i);
  return i;
}

// The random draws of pass 2 alone, for a chunk that wants neither shapes nor positions.
template <bool kSimple>
inline __attribute__((always_inline)) void lfo_draws(Engine* e, const Chunk* c) {
  const bool sync = e->lfo_sync != 0;
  const __m128 offset = _mm_set1_ps(e->lfo_sync_offset), simple_d = _mm_set1_ps(simple_phase_step(e));
  for (uint32_t g = 0; g < c->n; g += 4) {
    const uint32_t count = c->n - g < 4 ? c->n - g : 4;
    const __m128 phases = _mm_load_ps(c->phase + g);
    const __m128 ds = kSimple ? simple_d : _mm_load_ps(c->d + g);
    const __m128 ps = sync ? simd_frac(_mm_add_ps(phases, offset)) : phases;
    const int wraps = _mm_movemask_ps(lfo_wrap_lanes<kSimple>(ps, ds)) & ((1 << count) - 1);
    for (int lanes = wraps; lanes; lanes &= lanes - 1) e->lfo_hold = rand_float(&e->rand_state);
  }
}

template <bool kSimple>
__attribute__((noinline)) void pass_lfo_draws(Engine* e, const Chunk* c) { lfo_draws<kSimple>(e, c); }

// Pass 3, four samples per step, lane j for sample j.
__attribute__((noinline)) void pass_targets(const Engine* e, Chunk* c, uint32_t n) {
  const __m128 one = _mm_set1_ps(1.0f);
  for (uint32_t g = 0; g < n; g += 4) {
    const __m128 p = _mm_load_ps(c->p + g);
    __m128 v[VOCAL_CONTROLS];
    if (e->mid_on) {
      const __m128 pp = _mm_add_ps(p, p);
      const __m128 upper = _mm_cmpge_ps(pp, one);
      const __m128 t = lane_select(upper, _mm_sub_ps(pp, one), pp);
      // Unrolled, so that the five blends stay in registers.
#pragma GCC unroll 5
      for (int i = 0; i < VOCAL_CONTROLS; ++i) {
        const __m128 a = lane_select(upper, _mm_set1_ps(e->mid[i]), _mm_set1_ps(e->heel[i]));
        const __m128 b = lane_select(upper, _mm_set1_ps(e->toe[i]), _mm_set1_ps(e->mid[i]));
        v[i] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, a), t), a);
      }
    } else {
      // Unrolled, so that the five blends stay in registers.
#pragma GCC unroll 5
      for (int i = 0; i < VOCAL_CONTROLS; ++i) {
        const __m128 a = _mm_set1_ps(e->heel[i]);
        v[i] = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(e->toe[i]), a), p), a);
      }
    }
    const __m128 f1 = simd_pow2(_mm_add_ps(_mm_mul_ps(v[VOCAL_JAW], _mm_set1_ps(2.03242159f)), _mm_set1_ps(7.78135967f)));
    const __m128 f2 = simd_pow2(_mm_add_ps(_mm_mul_ps(v[VOCAL_TONGUE], _mm_set1_ps(1.8845228f)), _mm_set1_ps(9.3442955f)));
    const __m128 f3 = simd_pow2(_mm_add_ps(_mm_mul_ps(v[VOCAL_COLOR], _mm_set1_ps(0.63226819f)), _mm_set1_ps(10.9657841f)));
    const __m128 u = _mm_sub_ps(one, v[VOCAL_SEX]);
    const __m128 w = _mm_sub_ps(one, v[VOCAL_AGE]);
    const __m128 u18 = _mm_mul_ps(u, _mm_set1_ps(0.179999948f));
    const __m128 s = _mm_add_ps(
        _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(u, _mm_set1_ps(0.100000024f)), _mm_set1_ps(0.350000024f)), u18), w),
        _mm_add_ps(u18, one));
    const __m128 c1 = _mm_mul_ps(f1, s), c2 = _mm_mul_ps(f2, s), c3 = _mm_mul_ps(f3, s);
    transpose_bands(c1, c2, c3, c->cutoff + g);
    transpose_bands(_mm_mul_ps(c1, _mm_set1_ps(0.0125f)), _mm_mul_ps(c2, _mm_set1_ps(0.00999999978f)),
                    _mm_mul_ps(c3, _mm_set1_ps(0.00833333377f)), c->q + g);
  }
}

// Pass 5, one sample (the three bands and a copy of band 0) per step.
//
// The first half: one step beside every other sample of the Q glides' loop (a step beside
// every sample would crowd the recurrences; the other half follow the loop). Where the bank's
// angles lie below a quarter for every prewarp that is not negative (min gives prewarp_max for
// a NaN), and no lane's is, the sine and the cosine take their shorter forms, which skip the
// fraction, the magnitudes and the sign that give those angles' values back unchanged.
angle_steps angles_load(const svf_bank* k, Chunk* c) { return {k->t_k, k->prewarp_max, k->angles_below_quarter, 0, c->n}; }

// The steps read no padding.
void angles_pad(Chunk*) {}

constexpr bool angle_step_beside(uint32_t j) { return j % 2 == 0; }

inline __attribute__((always_inline)) void angles_step(angle_steps* a, Chunk* c) {
  if (a->next >= a->steps) return;
  const uint32_t i = a->next++;
  const __m128 f = _mm_min_ps(band_load(c->ps, i), a->prewarp_max);
  const __m128 x = _mm_mul_ps(_mm_mul_ps(a->t_k, f), _mm_set1_ps(ONE_POLE_FS_TO_FS_2PI));
  band_store(c->kf, i, f);
  if (a->below_quarter && _mm_movemask_ps(f) == 0) {
    band_store(c->kbl, i, simd_sin_turns_below_quarter(x));
    band_store(c->hp_x, i, simd_cos_turns_below_quarter(x));
  } else {
    band_store(c->kbl, i, simd_sin_turns(x));
    band_store(c->hp_x, i, simd_cos_turns(x));
  }
}

// The second half, in two loops: each has short dependency chains, so the processor overlaps
// many steps of it, where one loop over the chain of four reciprocals would wait on its
// latency. The tangent's two factors wait in kbl and hp_x.
__attribute__((noinline)) void pass_coefficients(svf_bank* k, Chunk* c) {
  const __m128 one = _mm_set1_ps(1.0f);
  for (uint32_t i = c->coefficients_done; i < c->n; ++i) {
    const __m128 kf =
        _mm_mul_ps(simd_rcp(band_load(c->kf, i)), _mm_mul_ps(band_load(c->kbl, i), simd_rcp(band_load(c->hp_x, i))));
    const __m128 kbl = _mm_mul_ps(band_load(c->cs, i), kf);
    band_store(c->kf, i, kf);
    band_store(c->kbl, i, kbl);
    band_store(c->hp_hb, i, _mm_add_ps(simd_rcp(band_load(c->qs, i)), kbl));
  }
  for (uint32_t i = c->coefficients_done; i < c->n; ++i) {
    band_store(c->hp_x, i, simd_rcp(_mm_add_ps(one, _mm_mul_ps(band_load(c->hp_hb, i), band_load(c->kbl, i)))));
  }
  bank_take_last_coefficients(k, c);
}

void coefficients_prepare(Chunk*) {}

uint32_t coefficient_steps(uint32_t n) { return n; }

// Sample i and four samples more.
inline uint32_t coefficient_steps_before(uint32_t i) { return i + 5; }

// None: with four lanes the glides' loop has no room for them (measured: slower), and the
// pass after it takes them all.
constexpr bool coefficient_step_beside(uint32_t) { return false; }

inline uint32_t coefficient_steps_ready(uint32_t, uint32_t) { return 0; }

inline __attribute__((always_inline)) void coefficient_step(Chunk* c, uint32_t i) {
  const __m128 kf = _mm_mul_ps(simd_rcp(band_load(c->kf, i)), _mm_mul_ps(band_load(c->kbl, i), simd_rcp(band_load(c->hp_x, i))));
  const __m128 kbl = _mm_mul_ps(band_load(c->cs, i), kf);
  const __m128 hp_hb = _mm_add_ps(simd_rcp(band_load(c->qs, i)), kbl);
  band_store(c->kf, i, kf);
  band_store(c->kbl, i, kbl);
  band_store(c->hp_hb, i, hp_hb);
  band_store(c->hp_x, i, simd_rcp(_mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(hp_hb, kbl))));
}

// The output, four samples per step: the band outputs of four samples transposed into one
// vector per band, then the weighted sum and the blend with the settled smoothers.
inline __attribute__((always_inline)) void output_of_chunk(Engine* e, const Chunk* c, float* out) {
  const blend_state b = blend_load(e);
  if (!blend_settled(b)) return output_serial(e, c, out, 0);
  const __m128 mix = _mm_set1_ps(b.mix), bypass = _mm_set1_ps(b.bypass);
  const __m128 w1 = _mm_set1_ps(0.446683586f), w2 = _mm_set1_ps(0.251188636f);
  uint32_t i = 0;
  for (; i + 4 <= c->n; i += 4) {
    __m128 b0 = c->bp[i], b1 = c->bp[i + 1], b2 = c->bp[i + 2], b3 = c->bp[i + 3];
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
    const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(b1, w1), b0), _mm_mul_ps(b2, w2));
    const __m128 x = _mm_load_ps(c->x + i);
    const __m128 w = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y, x), mix), x);
    _mm_storeu_ps(out + i, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(w, x), bypass), x));
  }
  output_serial(e, c, out, i);
}

__attribute__((noinline)) void pass_output(Engine* e, const Chunk* c, float* out) { output_of_chunk(e, c, out); }

}  // namespace

BLOCK_PASSES_CALL void block_passes_run_sse2(Engine* e, const float* in, float* out, uint32_t n) {
  if (!run_if_settled(e, in, out, n)) run_moving(e, in, out, n);
}

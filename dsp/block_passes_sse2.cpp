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

#include "block_passes_impl.h"

// Pass 5, one sample (the three bands and a copy of band 0) per step.
__attribute__((noinline)) void pass_coefficients(svf_bank* k, Chunk* c) {
  const __m128 t_k = k->t_k, prewarp_max = k->prewarp_max;
  const __m128 fs_to_turns = _mm_set1_ps(ONE_POLE_FS_TO_FS_2PI), one = _mm_set1_ps(1.0f);
  for (uint32_t i = 0; i < c->n; ++i) {
    const __m128 f = _mm_min_ps(c->ps[i], prewarp_max);
    const __m128 x = _mm_mul_ps(_mm_mul_ps(t_k, f), fs_to_turns);
    const __m128 kf = _mm_mul_ps(simd_rcp(f), _mm_mul_ps(simd_sin_turns(x), simd_rcp(simd_cos_turns(x))));
    const __m128 kbl = _mm_mul_ps(c->cs[i], kf);
    const __m128 hp_hb = _mm_add_ps(simd_rcp(c->qs[i]), kbl);
    c->kf[i] = kf;
    c->kbl[i] = kbl;
    c->hp_hb[i] = hp_hb;
    c->hp_x[i] = simd_rcp(_mm_add_ps(one, _mm_mul_ps(hp_hb, kbl)));
  }
  bank_take_last_coefficients(k, c);
}

}  // namespace

void block_passes_run_sse2(Engine* e, const float* in, float* out, uint32_t n) { run_all(e, in, out, n); }

// The block passes compiled for AVX2 (no FMA: the build forbids contraction and FMA is not
// enabled), for processors that have it. The passes themselves are the baseline's, in VEX
// encoding; the coefficients run two samples per 256-bit step. The shared headers come first,
// compiled for the baseline, so that an out-of-line copy of one of their inline functions
// never holds AVX2 code.
#include <emmintrin.h>
#include <immintrin.h>

#include <limits>

#include "block_passes.h"
#include "fast_math.h"
#include "fast_math_simd.h"
#include "formant.h"
#include "formant_simd.h"
#include "lfo.h"
#include "lfo_simd.h"
#include "smoothing.h"

#pragma GCC target("avx2")

#include "fast_math_avx2.h"

namespace {

// simd_select in one instruction: blendv takes each lane from the sign bit of the mask, and
// every mask here is a comparison's all ones or all zeros.
inline __m128 lane_select(__m128 mask, __m128 if_set, __m128 if_clear) { return _mm_blendv_ps(if_clear, if_set, mask); }

#include "block_passes_impl.h"

// Two samples side by side: the 128-bit vector of each sample in one half.
inline __m256 load_two(const __m128* v) { return _mm256_loadu_ps(reinterpret_cast<const float*>(v)); }
inline void store_two(__m128* v, __m256 x) { _mm256_storeu_ps(reinterpret_cast<float*>(v), x); }

// Pass 5, two samples per step (an odd chunk repeats its last sample once).
__attribute__((noinline)) void pass_coefficients(svf_bank* k, Chunk* c) {
  if (c->n % 2) {
    c->ps[c->n] = c->ps[c->n - 1], c->cs[c->n] = c->cs[c->n - 1], c->qs[c->n] = c->qs[c->n - 1];
  }
  const __m256 t_k = _mm256_set_m128(k->t_k, k->t_k), prewarp_max = _mm256_set_m128(k->prewarp_max, k->prewarp_max);
  const __m256 fs_to_turns = _mm256_set1_ps(ONE_POLE_FS_TO_FS_2PI), one = _mm256_set1_ps(1.0f);
  for (uint32_t i = 0; i < c->n; i += 2) {
    const __m256 f = _mm256_min_ps(load_two(c->ps + i), prewarp_max);
    const __m256 x = _mm256_mul_ps(_mm256_mul_ps(t_k, f), fs_to_turns);
    const __m256 kf = _mm256_mul_ps(avx2_rcp(f), _mm256_mul_ps(avx2_sin_turns(x), avx2_rcp(avx2_cos_turns(x))));
    const __m256 kbl = _mm256_mul_ps(load_two(c->cs + i), kf);
    const __m256 hp_hb = _mm256_add_ps(avx2_rcp(load_two(c->qs + i)), kbl);
    store_two(c->kf + i, kf);
    store_two(c->kbl + i, kbl);
    store_two(c->hp_hb + i, hp_hb);
    store_two(c->hp_x + i, avx2_rcp(_mm256_add_ps(one, _mm256_mul_ps(hp_hb, kbl))));
  }
  bank_take_last_coefficients(k, c);
}

}  // namespace

void block_passes_run_avx2(Engine* e, const float* in, float* out, uint32_t n) { run_all(e, in, out, n); }

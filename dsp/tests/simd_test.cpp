// The SIMD band bank and the SIMD primitives give the scalar code's bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "dsp/fast_math.h"
#include "dsp/fast_math_simd.h"
#include "dsp/formant.h"
#include "dsp/params.h"
#include "scenarios.h"

namespace {

// engine_process on one path, whatever engine_init chose.
template <uint8_t path>
void process_on(Engine* e, const float* in, float* out, uint32_t n) {
  e->simd_path = path;
  engine_process(e, in, out, n);
}

// Every path this processor runs (the baseline always), in every scenario at every rate.
TEST(Simd, BlocksMatchTheScalarReferenceInEveryScenario) {
  const struct {
    uint8_t path;
    const char* name;
    ProcessFn process;
  } paths[] = {{ENGINE_SIMD_SSE2, "SSE2", process_on<ENGINE_SIMD_SSE2>},
               {ENGINE_SIMD_AVX2, "AVX2", process_on<ENGINE_SIMD_AVX2>}};
  for (const auto& path : paths) {
    if (!engine_simd_path_supported(path.path)) {
      std::printf("%s: not supported by this processor, not tested\n", path.name);
      continue;
    }
    for (float fs : kRates) {
      for (const Scenario& s : kScenarios) {
        std::vector<float> simd, scalar;
        run_scenario(s, fs, path.process, &simd);
        run_scenario(s, fs, engine_process_reference, &scalar);
        ASSERT_EQ(simd.size(), scalar.size());
        EXPECT_EQ(std::memcmp(simd.data(), scalar.data(), simd.size() * sizeof(float)), 0)
            << path.name << ": " << s.name << " at " << fs;
      }
    }
  }
}

// n samples of the test signal in blocks of 480 through engine a on the given path and through
// the reference on a copy of it: memcmp of the two outputs, 0 when they match bit for bit.
int blocks_differ_from_reference(Engine a, uint8_t path, uint32_t n) {
  Engine b = a;
  a.simd_path = path;
  const std::vector<float> in = test_signal(n);
  std::vector<float> fast(n), reference(n);
  for (uint32_t at = 0; at < n; at += 480) {
    engine_process(&a, in.data() + at, fast.data() + at, 480);
    engine_process_reference(&b, in.data() + at, reference.data() + at, 480);
  }
  return std::memcmp(fast.data(), reference.data(), n * sizeof(float));
}

// The AVX2 path packs the bands on the assumption that one sample rate set them all alike;
// bands that differ anyway (as a careless caller could leave them) still get the reference's bits.
// With the LFO the bands glide; without it, every block after the first starts settled.
TEST(Simd, BandsWithTheirOwnRatesMatchTheReference) {
  if (!engine_simd_path_supported(ENGINE_SIMD_AVX2)) GTEST_SKIP() << "no AVX2 here";
  for (float lfo_on : {1.0f, 0.0f}) {
    Engine a = make_engine(48000, {{PARAM_LFO_ON, lfo_on}});
    svf_set_sample_rate(&a.bands[1], 44100.0f);
    svf_set_sample_rate(&a.bands[2], 96000.0f);
    engine_reset(&a);
    EXPECT_EQ(blocks_differ_from_reference(a, ENGINE_SIMD_AVX2, 4800), 0) << lfo_on;
  }
}

// A prewarp at a fixed frequency (prewarp_k below 1) moves apart from the cutoff: on every
// path the glides that land on their targets, and those that do not, keep the reference's bits.
TEST(Simd, FixedPrewarpMatchesTheReference) {
  for (uint8_t path : {ENGINE_SIMD_SSE2, ENGINE_SIMD_AVX2}) {
    if (!engine_simd_path_supported(path)) continue;
    Engine a = make_engine(48000, {{PARAM_LFO_ON, 1}, {PARAM_LFO_FREE_RATE, 7}, {PARAM_ENV_ON, 1}});
    for (svf_coeffs& b : a.bands) b.prewarp_k = 0.25f, b.prewarp_freq = 1500.0f;
    engine_reset(&a);
    EXPECT_EQ(blocks_differ_from_reference(a, path, 9600), 0) << int(path);
  }
}

// Settings that agree on sex and age give every sample the same formant scale, which the
// AVX2 targets then compute once: agreeing at a negative zero too, with and without the mid
// setting, and a mid setting that alone differs (so that the scale does move). The pedal
// moves; every path keeps the reference's bits.
TEST(Simd, SexAndAgeTheSettingsShareMatchTheReference) {
  const struct {
    const char* name;
    bool mid_on;
    float heel_sex, mid_sex, toe_sex, heel_age, mid_age, toe_age;
  } cases[] = {
      {"heel and toe, sex a negative zero", false, -0.0f, 55.0f, -0.0f, 37.0f, 12.0f, 37.0f},
      {"all three, age a negative zero", true, 80.0f, 80.0f, 80.0f, -0.0f, -0.0f, -0.0f},
      {"the mid setting differs", true, 10.0f, 90.0f, 10.0f, 60.0f, 60.0f, 60.0f},
  };
  for (const auto& c : cases) {
    Engine a = make_engine(48000, {{PARAM_LFO_ON, 1}, {PARAM_LFO_FREE_RATE, 6}, {PARAM_MID_ON, c.mid_on ? 1.0f : 0.0f},
                                   {PARAM_HEEL_SEX, c.heel_sex}, {PARAM_MID_SEX, c.mid_sex}, {PARAM_TOE_SEX, c.toe_sex},
                                   {PARAM_HEEL_AGE, c.heel_age}, {PARAM_MID_AGE, c.mid_age}, {PARAM_TOE_AGE, c.toe_age}});
    for (uint8_t path : {ENGINE_SIMD_SSE2, ENGINE_SIMD_AVX2}) {
      if (!engine_simd_path_supported(path)) continue;
      EXPECT_EQ(blocks_differ_from_reference(a, path, 9600), 0) << c.name << " " << int(path);
    }
  }
}

// Blocks of every length from 1 to a little over three chunks, while the pedal moves: each
// ends in a chunk of another length, and the steps beside the glides' loop that a short chunk
// leaves over run after it. Every path keeps the reference's bits.
TEST(Simd, EveryBlockLengthWhileThePedalMovesMatchesTheReference) {
  for (uint8_t path : {ENGINE_SIMD_SSE2, ENGINE_SIMD_AVX2}) {
    if (!engine_simd_path_supported(path)) continue;
    Engine a = make_engine(44100, {{PARAM_LFO_ON, 1}, {PARAM_LFO_FREE_RATE, 5}, {PARAM_ENV_ON, 1}});
    Engine b = a;
    a.simd_path = path;
    const std::vector<float> in = test_signal(105 * 106 / 2);
    std::vector<float> fast(in.size()), reference(in.size());
    for (uint32_t n = 1, at = 0; n <= 105; at += n, ++n) {
      engine_process(&a, in.data() + at, fast.data() + at, n);
      engine_process_reference(&b, in.data() + at, reference.data() + at, n);
    }
    EXPECT_EQ(std::memcmp(fast.data(), reference.data(), in.size() * sizeof(float)), 0) << int(path);
  }
}

// Random settings, each a normalised value through the parameter table as a host would send
// it, with the pedal, the mix and a random parameter automated between blocks of random
// lengths: every path keeps the reference's bits and outputs. The seeds are fixed, so a
// failure repeats.
TEST(Simd, RandomSettingsAndAutomationMatchTheReference) {
  uint64_t rng = 0x5EEDF00DULL;
  const auto uniform = [&rng] { return rand_float(&rng) * 0.5f + 0.5f; };
  const std::vector<float> in = test_signal(24000, 87.0f / 48000.0f, 0.4f);
  for (int run = 0; run < 24; ++run) {
    Engine reference;
    engine_init(&reference);
    engine_set_defaults(&reference);
    for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
      if (uniform() < 0.5f) continue;
      engine_set_parameter(&reference, i, static_cast<float>(param_condition(i, param_to_plain(i, uniform()))));
    }
    engine_set_sample_rate(&reference, kRates[run % 3]);
    engine_reset(&reference);
    for (uint8_t path : {ENGINE_SIMD_SSE2, ENGINE_SIMD_AVX2}) {
      if (!engine_simd_path_supported(path)) continue;
      Engine fast = reference, ref = reference;
      fast.simd_path = path;
      uint64_t blocks = rng;  // the same blocks and automation for both
      std::vector<float> a(in.size()), b(in.size());
      for (uint32_t at = 0; at < in.size();) {
        const uint32_t n = std::min<uint32_t>(1 + rand_u32(&blocks) % 700, static_cast<uint32_t>(in.size() - at));
        const uint32_t index = rand_u32(&blocks) % PARAM_INPUT_COUNT;
        const float plain = static_cast<float>(param_condition(index, param_to_plain(index, rand_float(&blocks) * 0.5f + 0.5f)));
        const float position = static_cast<float>(rand_u32(&blocks) % 101);
        for (Engine* e : {&fast, &ref}) {
          if (run % 2) engine_set_parameter(e, PARAM_POSITION, position);
          if (index != PARAM_BYPASS) engine_set_parameter(e, index, plain);
        }
        engine_process(&fast, in.data() + at, a.data() + at, n);
        engine_process_reference(&ref, in.data() + at, b.data() + at, n);
        const float outs_a[4] = {fast.out_position, fast.out_lfo_phase, fast.out_lfo, fast.out_env};
        const float outs_b[4] = {ref.out_position, ref.out_lfo_phase, ref.out_lfo, ref.out_env};
        ASSERT_EQ(std::memcmp(outs_a, outs_b, sizeof outs_a), 0) << "run " << run << " path " << int(path) << " at " << at;
        at += n;
      }
      ASSERT_EQ(std::memcmp(a.data(), b.data(), in.size() * sizeof(float)), 0) << "run " << run << " path " << int(path);
    }
    rand_u32(&rng);
  }
}

// The shorter sine and cosine of the angles below a quarter against the general forms, for
// every 97th float from +0 up to the largest angle whose cosine's argument stays below 1/2, and
// the angles at both ends: the same bits. An angle whose x + 0.25 rounds up to 1/2 is outside
// their range; the general cosine gives -0 there.
TEST(Simd, AnglesBelowAQuarterMatchTheGeneralSineAndCosine) {
  uint32_t last = fast_bits(0.25f);
  while (!(fast_from_bits(last) + 0.25f < 0.5f)) --last;
  const auto check = [](uint32_t from) {
    alignas(16) float x[4], s[4], c[4], s_ref[4], c_ref[4];
    for (uint32_t l = 0; l < 4; ++l) x[l] = fast_from_bits(from + l * 97);
    const __m128 v = _mm_load_ps(x);
    _mm_store_ps(s, simd_sin_turns_below_quarter(v));
    _mm_store_ps(c, simd_cos_turns_below_quarter(v));
    _mm_store_ps(s_ref, simd_sin_turns_of_frac(v));
    _mm_store_ps(c_ref, simd_sin_turns_of_frac(_mm_add_ps(v, _mm_set1_ps(0.25f))));
    return std::memcmp(s, s_ref, sizeof s) == 0 && std::memcmp(c, c_ref, sizeof c) == 0;
  };
  uint32_t mismatches = 0;
  for (uint32_t b = 0; b + 3 * 97 <= last; b += 4 * 97) mismatches += check(b) ? 0 : 1;
  EXPECT_EQ(mismatches, 0u);
  EXPECT_TRUE(check(last - 3 * 97)) << "the largest angles";
  EXPECT_TRUE(check(0)) << "the smallest angles";
  // One float beyond: the general cosine's sign differs, which is why the range stops there.
  const __m128 beyond = _mm_set1_ps(fast_from_bits(last + 1));
  EXPECT_NE(_mm_movemask_ps(simd_sin_turns_of_frac(_mm_add_ps(beyond, _mm_set1_ps(0.25f)))),
            _mm_movemask_ps(simd_cos_turns_below_quarter(beyond)));
}

// The primitives over awkward inputs: signed zeros, tiny and huge magnitudes, whole numbers,
// the 2^23 boundary, infinities and NaN.
TEST(Simd, PrimitivesMatchScalarBits) {
  std::vector<float> xs = {0.0f, -0.0f, 1e-30f, -1e-30f, 0.25f, -0.25f, 0.5f, 0.75f, 1.0f, -1.0f, 3.999f,
                           -3.5f, 8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 1e20f, -1e20f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(), 123.456f, 0.2495f};
  for (int i = 0; i < 4000; ++i) xs.push_back((i - 2000) * 0.0137f);
  while (xs.size() % 4) xs.push_back(0.1f);
  for (size_t i = 0; i < xs.size(); i += 4) {
    const __m128 v = _mm_loadu_ps(&xs[i]);
    alignas(16) float frac[4], sin[4], rcp[4];
    _mm_store_ps(frac, simd_frac(v));
    _mm_store_ps(sin, simd_sin_turns(v));
    _mm_store_ps(rcp, simd_rcp(simd_abs(v)));
    for (int l = 0; l < 4; ++l) {
      const float x = xs[i + l];
      EXPECT_EQ(fast_bits(frac[l]), fast_bits(fast_frac(x))) << "frac " << x;
      EXPECT_EQ(fast_bits(sin[l]), fast_bits(fast_sin_turns(x))) << "sin " << x;
      EXPECT_EQ(fast_bits(rcp[l]), fast_bits(fast_rcp(std::fabs(x)))) << "rcp " << x;
    }
  }
}

}  // namespace

// engine_process cost in nanoseconds per sample at 48 kHz, for block sizes 64 and 512 on each
// SIMD path the processor runs, in
// four scenarios: static pedal (defaults), LFO on (the cutoffs glide every sample), envelope on
// with a noise input, and everything on with tempo sync. The input is never silent: silence
// would hide signal-dependent cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/engine.h"
#include "dsp/fast_math.h"
#include "platform/realtime.h"

namespace {

struct Setting {
  uint32_t index;
  float plain;
};

Engine make(std::initializer_list<Setting> settings) {
  Engine e;
  engine_init(&e);
  engine_set_defaults(&e);
  for (const Setting& s : settings) engine_set_parameter(&e, s.index, s.plain);
  engine_set_sample_rate(&e, 48000.0f);
  engine_reset(&e);
  return e;
}

std::vector<float> noisy_saw(size_t n) {
  std::vector<float> x(n);
  uint64_t rng = 99;
  float phase = 0;
  for (size_t i = 0; i < n; ++i) {
    phase = fast_frac(phase + 0.0023f);
    x[i] = (phase - 0.5f) * 0.4f + rand_float(&rng) * 0.1f;
  }
  return x;
}

void run(benchmark::State& state, Engine e, bool transport) {
  const uint32_t block = static_cast<uint32_t>(state.range(0));
  const auto path = static_cast<uint8_t>(state.range(1));
  if (!engine_simd_path_supported(path)) {
    state.SkipWithError("this processor does not run that SIMD path");
    return;
  }
  e.simd_path = path;
  const std::vector<float> in = noisy_saw(48000);
  std::vector<float> out(block);
  TransportInfo t{};
  t.valid = TRANSPORT_ROLLING | TRANSPORT_TEMPO | TRANSPORT_POSITION;
  t.rolling = 1, t.tempo = 124.0f;
  size_t at = 0;
  double position = 0;
  const uint32_t fp = platform_fp_enter();
  for (auto _ : state) {
    if (at + block > in.size()) at = 0;
    if (transport) {
      t.position = position;
      position += block / 48000.0 * 124.0 / 60.0;
      engine_apply_transport(&e, &t);
    }
    engine_process(&e, in.data() + at, out.data(), block);
    benchmark::DoNotOptimize(out.data());
    at += block;
  }
  platform_fp_restore(fp);
  // Where the pedal ended up, so a reader can see that it moves rather than sitting at an end.
  state.counters["position"] = e.out_position;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
  // Seconds per sample, printed with an SI prefix (n for nanoseconds).
  state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * block,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Static(benchmark::State& s) { run(s, make({}), false); }
void BM_Lfo(benchmark::State& s) { run(s, make({{PARAM_LFO_ON, 1}}), false); }
// Amounts chosen so that the pedal really moves: a full-depth envelope on this input would
// pin it at the toe, which costs nothing.
void BM_Envelope(benchmark::State& s) {
  run(s, make({{PARAM_ENV_ON, 1}, {PARAM_ENV_AMOUNT, 4}, {PARAM_POSITION, 20}}), false);
}
void BM_Everything(benchmark::State& s) {
  run(s, make({{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_LFO_AMOUNT, 60}, {PARAM_ENV_ON, 1},
               {PARAM_ENV_AMOUNT, 3}, {PARAM_POSITION, 30}, {PARAM_MID_ON, 1}, {PARAM_MIX, 80}}),
      true);
}

}  // namespace

// Arguments: block size, then the SIMD path (EngineSimdPath: 0 SSE2, 1 AVX2).
void block_and_path(benchmark::internal::Benchmark* b) {
  b->ArgNames({"block", "path"});
  for (int64_t path : {ENGINE_SIMD_SSE2, ENGINE_SIMD_AVX2}) {
    for (int64_t block : {64, 512}) b->Args({block, path});
  }
}

BENCHMARK(BM_Static)->Apply(block_and_path);
BENCHMARK(BM_Lfo)->Apply(block_and_path);
BENCHMARK(BM_Envelope)->Apply(block_and_path);
BENCHMARK(BM_Everything)->Apply(block_and_path);
BENCHMARK_MAIN();

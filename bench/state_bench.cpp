// Save and restore cost of the state block: building the standard block from 32 values, and
// loading and accepting it. Both run on a host's state thread, never on the audio thread;
// the figures show what a host pays per save or restore.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "dsp/params.h"
#include "state/state_block.h"

namespace {

void default_values(float values[32]) {
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) values[i] = static_cast<float>(param_input_ranges[i].def);
}

void BM_StateBlockBuild(benchmark::State& state) {
  float values[32];
  default_values(values);
  for (auto _ : state) {
    size_t size = 0;
    uint8_t* block = state_block_save("vst3", 48000.0f, values, &size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
}
BENCHMARK(BM_StateBlockBuild);

void BM_StateBlockLoadAndAccept(benchmark::State& state) {
  float values[32];
  default_values(values);
  size_t size = 0;
  uint8_t* block = state_block_save("vst3", 48000.0f, values, &size);
  if (!block) {
    state.SkipWithError("the standard block could not be built");
    return;
  }
  for (auto _ : state) {
    float restored[32];
    int result = state_block_accept(block, size, restored);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(restored);
  }
  std::free(block);
}
BENCHMARK(BM_StateBlockLoadAndAccept);

}  // namespace

BENCHMARK_MAIN();

// Writes the engine's output for the fixed scenarios on each SIMD path to a file, so that two
// builds (Linux and Windows) can be compared byte for byte.
#include <cstdio>
#include <vector>

#include "scenarios.h"

namespace {

// The SIMD path the scenarios run on: each build compiles and calls each path on its own.
uint8_t scenario_path = ENGINE_SIMD_SSE2;

void process_on_scenario_path(Engine* e, const float* in, float* out, uint32_t n) {
  e->simd_path = scenario_path;
  engine_process(e, in, out, n);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_scenarios OUT\n");
    return 2;
  }
  // Every path this processor runs, one after the other (both builds run on the same one).
  std::vector<float> all;
  for (uint8_t path : {ENGINE_SIMD_SSE2, ENGINE_SIMD_AVX2}) {
    if (!engine_simd_path_supported(path)) continue;
    scenario_path = path;
    for (float fs : kRates) {
      for (const Scenario& s : kScenarios) run_scenario(s, fs, process_on_scenario_path, &all);
    }
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "engine_scenarios: cannot write %s\n", argv[1]);
    return 1;
  }
  const bool written = std::fwrite(all.data(), sizeof(float), all.size(), f) == all.size();
  return std::fclose(f) == 0 && written ? 0 : 1;
}

// Writes the engine's output for the fixed scenarios to a file, so that two builds (Linux and
// Windows) can be compared byte for byte.
#include <cstdio>
#include <vector>

#include "scenarios.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_scenarios OUT\n");
    return 2;
  }
  std::vector<float> all;
  for (float fs : kRates) {
    for (const Scenario& s : kScenarios) run_scenario(s, fs, engine_process, &all);
  }
  std::FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "engine_scenarios: cannot write %s\n", argv[1]);
    return 1;
  }
  const bool written = std::fwrite(all.data(), sizeof(float), all.size(), f) == all.size();
  return std::fclose(f) == 0 && written ? 0 : 1;
}

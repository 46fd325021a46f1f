// Renders the fixed session through the built binary (loaded with dlopen or LoadLibrary) and
// writes every float it produced to a file, so that the Linux and Windows builds can be
// compared byte for byte.  usage: lv2_render <output file>
#include <cstdio>
#include <string>

#include "scenario.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lv2_render <output file>\n");
    return 2;
  }
  std::string why;
  const std::vector<float> all = scenario_full(LoadVia::Binary, &why);
  if (all.empty()) {
    std::fprintf(stderr, "lv2_render: %s\n", why.c_str());
    return 1;
  }
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  const bool ok = std::fwrite(all.data(), sizeof(float), all.size(), f) == all.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}

// Writes seeds for the .vstpreset reader into the folder given: files of our writer's shape,
// with and without an Info chunk, so that the fuzzer starts from inputs the reader accepts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "presets/vstpreset.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const uint32_t words[4] = {0x5A1E7C3Bu, 0x94D24F60u, 0x8B172C6Du, 0x0E93A4F1u};
  const std::string comp = "a state block";
  size_t info_size = 0;
  char* info = vstpreset_meta_info("Yawpa", "Fx|Filter", "Seed", "Pedal", &info_size);
  for (int with_info = 0; with_info < 2; ++with_info) {
    size_t size = 0;
    uint8_t* file = vstpreset_write(words, comp.data(), comp.size(), info, with_info ? info_size : 0, &size);
    const std::string path = std::string(argv[1]) + "/seed-" + std::to_string(with_info) + ".vstpreset";
    FILE* f = file ? std::fopen(path.c_str(), "wb") : nullptr;
    if (!f || std::fwrite(file, 1, size, f) != size || std::fclose(f) != 0) return 1;
    std::free(file);
  }
  std::free(info);
  return 0;
}

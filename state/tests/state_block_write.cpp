// Writes the plug-in's state block for parameter values given on the command line, the rest
// at their defaults: for the tests that hand a real host a saved state, as a session it
// reopens would (Qtractor restores a CLAP plug-in's values from its state only).
// usage: state_block_write FORMAT SAMPLE_RATE OUT [key=value]...
//   FORMAT is the adapter's name the block records ("lv2", "vst3", "clap"); the keys are the
//   state keys, the values plain.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsp/params.h"
#include "state/state_block.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: state_block_write FORMAT SAMPLE_RATE OUT [key=value]...\n");
    return 2;
  }
  const float sample_rate = std::strtof(argv[2], nullptr);
  float values[PARAM_INPUT_COUNT];
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) values[p] = static_cast<float>(param_input_ranges[p].def);
  for (int i = 4; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    const int32_t p = eq ? param_index_from_key(argv[i], static_cast<size_t>(eq - argv[i])) : -1;
    if (p < 0) {
      std::fprintf(stderr, "state_block_write: no parameter %s\n", argv[i]);
      return 2;
    }
    values[p] = std::strtof(eq + 1, nullptr);
  }
  size_t size = 0;
  uint8_t* block = state_block_save(argv[1], sample_rate, values, &size);
  if (!block) {
    std::perror("state_block_write");
    return 1;
  }
  FILE* f = std::fopen(argv[3], "wb");
  bool written = f && std::fwrite(block, 1, size, f) == size;
  if (f) written = std::fclose(f) == 0 && written;
  std::free(block);
  if (!written) {
    std::fprintf(stderr, "state_block_write: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

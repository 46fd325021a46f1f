// Checks a host's rendering against the engine's own: renders IN.wav (mono) through the
// engine alone, in one block and under the floating-point mode a plug-in block runs in, with
// parameters given as key=value (state keys, plain values), and compares every sample with
// OUT.wav, which the host wrote.  usage: engine_check IN.wav OUT.wav [key=value]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsp/engine.h"
#include "platform/realtime.h"
#include "platform/tests/mono_wav.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: engine_check IN.wav OUT.wav [key=value]...\n");
    return 2;
  }
  std::vector<float> in, host;
  int rate = 0, host_rate = 0;
  if (!mono_wav_read(argv[1], &in, &rate) || !mono_wav_read(argv[2], &host, &host_rate)) {
    std::fprintf(stderr, "engine_check: cannot read %s or %s as mono\n", argv[1], argv[2]);
    return 1;
  }

  static Engine e;
  engine_init(&e);
  engine_set_sample_rate(&e, static_cast<float>(rate));
  float values[PARAM_INPUT_COUNT];
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) values[p] = static_cast<float>(param_input_ranges[p].def);
  for (int i = 3; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    const int32_t p = eq ? param_index_from_key(argv[i], static_cast<size_t>(eq - argv[i])) : -1;
    if (p < 0) {
      std::fprintf(stderr, "engine_check: no parameter %s\n", argv[i]);
      return 2;
    }
    values[p] = std::strtof(eq + 1, nullptr);
  }
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) engine_set_parameter(&e, p, values[p]);
  engine_reset(&e);
  TransportInfo t{};
  engine_apply_transport(&e, &t);
  std::vector<float> out(in.size());
  platform_fp_enter();
  engine_process(&e, in.data(), out.data(), static_cast<uint32_t>(in.size()));

  if (host.size() != out.size() || host_rate != rate) {
    std::fprintf(stderr, "engine_check: the host wrote %zu samples at %d Hz, expected %zu at %d Hz\n", host.size(),
                 host_rate, out.size(), rate);
    return 1;
  }
  for (size_t i = 0; i < out.size(); ++i) {
    if (std::memcmp(&out[i], &host[i], sizeof(float)) != 0) {
      std::fprintf(stderr, "engine_check: sample %zu is %.9g, the engine gives %.9g\n", i, host[i], out[i]);
      return 1;
    }
  }
  std::printf("all %zu samples equal the engine's\n", out.size());
  return 0;
}

// Renders a fixed session through the built module (parameter automation, a rolling host
// with tempo and song position, odd block sizes, output reports, a state saved and restored
// into a second processor) and writes every float it produced to a file, so that the Linux
// module and the Windows DLL can be compared byte for byte.  usage: vst3_render <output file>
#include <cstdio>
#include <vector>

#include "dsp/tests/format_sessions.h"
#include "host.h"
#include "state/state_block.h"

namespace {

const uint32_t kSizes[] = {128, 1, 0, 777, 4096, 64, 8192, 300, 19, 1000, 2, 512};

// One processor through the session; appends its audio and reports to *all.
void render(HostModule* m, HostProcessor* p, const std::vector<float>& input, std::vector<float>* all) {
  static HostChanges in, out;
  std::vector<float> output(8192);
  size_t at = 0;
  double beat = 0;
  for (size_t b = 0; b < sizeof kSizes / sizeof kSizes[0]; ++b) {
    const uint32_t n = kSizes[b];
    changes_init(&in);
    changes_init(&out);
    if (b == 0) {
      const double first[][2] = {{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_ENV_ON, 1},
                                 {PARAM_LFO_WAVEFORM, 0.8}, {PARAM_ENV_ATTACK, 0.1}, {PARAM_MID_ON, 1}};
      for (const auto& f : first) changes_add(&in, param_id(static_cast<uint32_t>(f[0])), 0, f[1]);
    }
    changes_add(&in, param_id(PARAM_POSITION), 0, 0.1 + 0.07 * static_cast<double>(b));
    changes_add(&in, param_id(PARAM_LFO_SKEW), n / 2 + 1, 0.05 * static_cast<double>(b));
    Vst3ProcessContext c = {};
    c.state = VST3_CONTEXT_PLAYING | VST3_CONTEXT_TEMPO_VALID | VST3_CONTEXT_PROJECT_TIME_MUSIC_VALID |
              VST3_CONTEXT_TIME_SIG_VALID;
    c.tempo = b < 6 ? 128 : 91.5;
    c.project_time_music = beat;
    c.time_sig_numerator = 7;
    c.time_sig_denominator = 8;
    processor_run(p, {const_cast<float*>(input.data()) + at, output.data(), static_cast<int32_t>(n), &in, &out, &c});
    all->insert(all->end(), output.begin(), output.begin() + n);
    for (uint32_t k = PARAM_OUT_POSITION; k <= PARAM_OUT_ENV; ++k) {
      const HostQueue* q = changes_find(&out, param_id(k));
      all->push_back(q ? static_cast<float>(q->values[0]) : -1.0f);
    }
    at += n;
    beat += n * c.tempo / 60.0 / 44100.0;
  }
  (void)m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vst3_render <output file>\n");
    return 2;
  }
  HostModule* m = host_shared_module();
  if (!m) {
    std::fprintf(stderr, "vst3_render: cannot load %s\n", host_module_path());
    return 1;
  }
  size_t total = 0;
  for (uint32_t n : kSizes) total += n;
  const std::vector<float> input = session_input(total);

  std::vector<float> all;
  HostProcessor first = processor_new(m);
  processor_start(&first, 44100);
  render(m, &first, input, &all);
  const std::vector<uint8_t> block = processor_save(&first);
  float values[32];
  if (state_block_accept(block.data(), block.size(), values) != 0) return 1;
  all.insert(all.end(), values, values + 32);

  HostProcessor second = processor_new(m);
  processor_start(&second, 44100);
  if (processor_load(&second, block) != VST3_OK) return 1;
  render(m, &second, input, &all);
  processor_delete(&first);
  processor_delete(&second);

  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  const bool ok = std::fwrite(all.data(), sizeof(float), all.size(), f) == all.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}

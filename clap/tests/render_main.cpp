// Renders a fixed session through the built .clap (automation at sample offsets, modulation,
// a rolling transport with a tempo change inside a block, a MIDI pedal, odd block sizes, the
// output reports, a state saved and restored into a second instance) and writes every float it
// produced to a file, so that the Linux library and the Windows DLL can be compared byte for
// byte.  usage: clap_render <output file>
#include <cstdio>
#include <vector>

#include "clap_host.h"
#include "dsp/params.h"
#include "dsp/tests/format_sessions.h"
#include "state/state_block.h"

namespace {

const uint32_t kSizes[] = {128, 1, 0, 777, 4096, 64, 8192, 300, 19, 1000, 2, 512};

clap_id id_of(uint32_t index) { return param_infos[index].id; }

struct Session {
  ClapTestHost host;
  TestPlugin t;
  InputEvents in;
  OutputEvents out;
};

bool start(Session* s) {
  clap_test_host_init(&s->host);
  input_events_init(&s->in);
  output_events_init(&s->out);
  return test_plugin_create(&s->t, &s->host) && s->t.plugin->activate(s->t.plugin, 44100, 1, 8192) &&
         s->t.plugin->start_processing(s->t.plugin);
}

void stop(Session* s) {
  s->t.plugin->stop_processing(s->t.plugin);
  test_plugin_destroy(&s->t, true);
}

// One instance through the session; appends its audio and reports to *all.
void render(Session* s, const std::vector<float>& input, std::vector<float>* all) {
  size_t at = 0;
  double beat = 0;
  for (size_t b = 0; b < sizeof kSizes / sizeof kSizes[0]; ++b) {
    const uint32_t n = kSizes[b];
    input_events_clear(&s->in);
    output_events_clear(&s->out);
    if (b == 0) {
      const double first[][2] = {{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_ENV_ON, 1},
                                 {PARAM_LFO_WAVEFORM, 3.4}, {PARAM_ENV_ATTACK, 2}, {PARAM_MID_ON, 1}};
      for (const auto& f : first) input_events_value(&s->in, 0, id_of(static_cast<uint32_t>(f[0])), f[1]);
    }
    input_events_value(&s->in, 0, id_of(PARAM_POSITION), 10 + 7 * static_cast<double>(b));
    input_events_mod(&s->in, n / 3, id_of(PARAM_MIX), -3 * static_cast<double>(b));
    input_events_midi(&s->in, n / 2, 0xB0, 11, static_cast<uint8_t>(20 + 9 * b));
    input_events_value(&s->in, n / 2 + 1, id_of(PARAM_LFO_SKEW), 5 * static_cast<double>(b));
    const double tempo = b < 6 ? 128 : 91.5;
    clap_event_transport change = transport_at(tempo * 1.5, beat + 0.5, true);
    change.header.time = n * 2 / 3;
    change.tsig_num = 7;
    change.tsig_denom = 8;
    input_events_add(&s->in, &change, sizeof change);
    clap_event_transport transport = transport_at(tempo, beat, true);
    transport.tsig_num = 7;
    transport.tsig_denom = 8;
    Block block;
    block_init(&block, n);
    for (uint32_t i = 0; i < n; ++i) block.in[i] = input[at + i];
    block.process.transport = &transport;
    block_set_events(&block, &s->in, &s->out);
    s->t.plugin->process(s->t.plugin, &block.process);
    all->insert(all->end(), block.out.begin(), block.out.end());
    for (uint32_t k = PARAM_OUT_POSITION; k <= PARAM_OUT_ENV; ++k) {
      const clap_event_param_value* v = output_events_last_value(&s->out, id_of(k));
      all->push_back(v ? static_cast<float>(v->value) : -1.0f);
    }
    at += n;
    beat += n * tempo / 60.0 / 44100.0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: clap_render <output file>\n");
    return 2;
  }
  if (!host_shared_factory()) {
    std::fprintf(stderr, "clap_render: cannot load %s\n", host_clap_path());
    return 1;
  }
  size_t total = 0;
  for (uint32_t n : kSizes) total += n;
  const std::vector<float> input = session_input(total);

  std::vector<float> all;
  static Session first, second;
  if (!start(&first) || !start(&second)) return 1;
  render(&first, input, &all);
  OutStream saved;
  out_stream_init(&saved, 333);
  if (!first.t.state->save(first.t.plugin, &saved.face)) return 1;
  float values[32];
  if (state_block_accept(saved.bytes.data(), saved.bytes.size(), values) != 0) return 1;
  all.insert(all.end(), values, values + 32);
  InStream restore;
  in_stream_init(&restore, saved.bytes, 333);
  if (!second.t.state->load(second.t.plugin, &restore.face)) return 1;
  render(&second, input, &all);
  stop(&first);
  stop(&second);

  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  const bool ok = std::fwrite(all.data(), sizeof(float), all.size(), f) == all.size();
  return std::fclose(f) == 0 && ok ? 0 : 1;
}

// A fixed set of engine scenarios: every waveform, sync with a moving transport, the
// envelope, the mid setting, bypass toggling, each for one second at 44.1, 48 and 96 kHz.
// Used to compare two builds, and the SIMD path with the scalar reference.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "dsp/engine.h"
#include "engine_fixture.h"

struct Scenario {
  const char* name;
  std::initializer_list<std::pair<uint32_t, float>> params;
  bool transport;       // a rolling host that reports its song position every block
  bool toggle_bypass;   // bypass flips every 40 blocks
  bool sweep_position;  // the position is automated every block
  float speed = 1.0f;   // the transport's speed (negative: playing backwards)
};

inline const Scenario kScenarios[] = {
    {"defaults", {}, false, false, false},
    {"sine", {{PARAM_LFO_ON, 1}, {PARAM_LFO_FREE_RATE, 3.7f}}, false, false, false},
    {"sine-triangle", {{PARAM_LFO_ON, 1}, {PARAM_LFO_WAVEFORM, 1.5f}, {PARAM_LFO_SKEW, 40}}, false, false, false},
    {"triangle", {{PARAM_LFO_ON, 1}, {PARAM_LFO_WAVEFORM, 2}, {PARAM_LFO_SKEW, -70}}, false, false, false},
    {"trapezoid", {{PARAM_LFO_ON, 1}, {PARAM_LFO_WAVEFORM, 2.5f}, {PARAM_LFO_BIAS, -30}}, false, false, false},
    {"square", {{PARAM_LFO_ON, 1}, {PARAM_LFO_WAVEFORM, 3}, {PARAM_LFO_FREE_RATE, 11}}, false, false, false},
    {"square-random", {{PARAM_LFO_ON, 1}, {PARAM_LFO_WAVEFORM, 3.5f}}, false, false, false},
    {"random", {{PARAM_LFO_ON, 1}, {PARAM_LFO_WAVEFORM, 4}, {PARAM_LFO_FREE_RATE, 19}}, false, false, false},
    // The LFO off: its draws still run, and the sign of its zero contribution, which the outputs
    // report, follows the value it holds.
    {"random-off", {{PARAM_LFO_WAVEFORM, 4}, {PARAM_LFO_FREE_RATE, 20}}, false, false, false},
    {"sync", {{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_LFO_SYNC_RATE, 11}, {PARAM_LFO_SYNC_PHASE, 45}},
     true, false, false},
    {"envelope", {{PARAM_ENV_ON, 1}, {PARAM_ENV_AMOUNT, -60}, {PARAM_ENV_ATTACK, 5}, {PARAM_ENV_RELEASE, 300},
                  {PARAM_POSITION, 80}}, false, false, false},
    {"mid", {{PARAM_MID_ON, 1}, {PARAM_HEEL_SEX, 0}, {PARAM_TOE_AGE, 20}}, false, false, true},
    {"bypass", {{PARAM_LFO_ON, 1}, {PARAM_MIX, 65}}, false, true, false},
    {"everything", {{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_LFO_WAVEFORM, 2.2f}, {PARAM_ENV_ON, 1},
                    {PARAM_MID_ON, 1}, {PARAM_MIX, 80}}, true, true, true},
    // A synchronised LFO running backwards: its phase steps down and wraps below 0.
    {"backwards", {{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_LFO_SYNC_RATE, 17}, {PARAM_LFO_WAVEFORM, 3.6f}},
     true, false, false, -1.0f},
};

inline const float kRates[] = {44100.0f, 48000.0f, 96000.0f};
inline const uint32_t kBlocks[] = {37, 256, 512, 1, 160};

using ProcessFn = void (*)(Engine*, const float*, float*, uint32_t);

// Runs one scenario for one second; appends the four outputs of every block, then the audio.
inline void run_scenario(const Scenario& s, float fs, ProcessFn process, std::vector<float>* sink) {
  Engine e = make_engine(fs, s.params);
  const uint32_t total = static_cast<uint32_t>(fs);
  const std::vector<float> in = test_signal(total, 98.0f / fs, 0.3f);
  std::vector<float> out(total);
  TransportInfo t{};
  t.valid = TRANSPORT_ROLLING | TRANSPORT_TEMPO | TRANSPORT_POSITION | TRANSPORT_SPEED;
  t.rolling = 1, t.tempo = 133.0f, t.speed = s.speed;
  uint32_t at = 0, k = 0;
  while (at < total) {
    uint32_t n = kBlocks[k % 5];
    if (n > total - at) n = total - at;
    if (s.toggle_bypass && k % 40 == 39) engine_set_parameter(&e, PARAM_BYPASS, (k / 40) % 2 ? 0.0f : 1.0f);
    if (s.sweep_position) engine_set_parameter(&e, PARAM_POSITION, static_cast<float>(k % 101));
    if (s.transport) {
      t.position = at / static_cast<double>(fs) * (133.0 / 60.0);
      engine_apply_transport(&e, &t);
    }
    process(&e, in.data() + at, out.data() + at, n);
    sink->insert(sink->end(), {e.out_position, e.out_lfo_phase, e.out_lfo, e.out_env});
    at += n, ++k;
  }
  sink->insert(sink->end(), out.begin(), out.end());
}


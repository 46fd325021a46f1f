// Test helpers: an engine started the way the VST3 processor starts one, and test signals.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "dsp/engine.h"
#include "dsp/fast_math.h"

// init, the 32 defaults in index order, the overrides, the sample rate, reset.
inline Engine make_engine(float fs, std::initializer_list<std::pair<uint32_t, float>> overrides = {}) {
  Engine e;
  engine_init(&e);
  engine_set_defaults(&e);
  for (const auto& [index, value] : overrides) engine_set_parameter(&e, index, value);
  engine_set_sample_rate(&e, fs);
  engine_reset(&e);
  return e;
}

// A bass-like sawtooth with some noise on it: non-silent and signal-dependent, computed with
// the engine's own primitives so it is the same on every target.
inline std::vector<float> test_signal(uint32_t n, float freq_per_sample = 110.0f / 48000.0f, float level = 0.25f) {
  std::vector<float> x(n);
  uint64_t rng = 12345;
  float phase = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    phase = fast_frac(phase + freq_per_sample);
    x[i] = ((phase + phase) - 1.0f) * level + rand_float(&rng) * (level * 0.1f);
  }
  return x;
}

// Runs the engine over a whole signal in blocks; returns the output.
inline std::vector<float> run_blocks(Engine* e, const std::vector<float>& in, uint32_t block = 256) {
  std::vector<float> out(in.size());
  for (size_t at = 0; at < in.size(); at += block) {
    const uint32_t n = static_cast<uint32_t>(in.size() - at < block ? in.size() - at : block);
    engine_process(e, in.data() + at, out.data() + at, n);
  }
  return out;
}

// What the editor page draws from the engine's own code: the three formant tunings at a pedal
// position and one cycle of the LFO. Shared by the page's WebAssembly module and the native
// generator, which computes reference cases through the real engine for the browser tests.
#pragma once

#include <stdint.h>

#include "dsp/engine.h"
#include "dsp/formant.h"
#include "dsp/lfo.h"

enum : uint32_t {
  TUNING_BANDS = 3,
  TUNING_LFO_POINTS_MAX = 512,
};

// Cutoff (Hz) and Q of the three bands, as vocal_targets sets them.
struct TuningFormants {
  float cutoff[TUNING_BANDS];
  float q[TUNING_BANDS];
};

// The band targets for modulated position p (0..1) from the vocal settings in e.
inline TuningFormants tuning_formants(Engine* e, float p) {
  vocal_targets(e, p);
  TuningFormants f;
  for (uint32_t i = 0; i < TUNING_BANDS; ++i) {
    f.cutoff[i] = e->bands[i].cutoff;
    f.q[i] = e->bands[i].q;
  }
  return f;
}

// One free-running LFO cycle of n samples (n <= TUNING_LFO_POINTS_MAX) from the LFO settings
// in e, as it moves the pedal: out[k] is the LFO's contribution at phase k / n, in position
// fractions. Works on a copy, so e keeps its running state.
inline void tuning_lfo_cycle(const Engine* e, float* out, uint32_t n) {
  Engine lfo = *e;
  lfo.inc_coeffs.m_a1_up = 0.0f;
  lfo.inc_target = lfo.inc = 1.0f / static_cast<float>(n);
  lfo.lfo_sync = 0;
  lfo.lfo_on = 1.0f;
  lfo.rand_state = RAND_SEED;
  lfo.lfo_hold = rand_float(&lfo.rand_state);
  // One sample before phase 0, so that the first tick lands on it.
  lfo.lfo_phase = 1.0f - lfo.inc;
  for (uint32_t k = 0; k < n; ++k) out[k] = lfo_tick(&lfo).value;
}

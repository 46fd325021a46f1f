// The editor page's tuning module, compiled to WebAssembly: the engine's own formant and LFO
// code, so that the page's pictures are computed exactly as the sound is. The page hands it
// plain parameter values and reads the results from its memory.
//
// The value mapping below mirrors engine_set_parameter for the parameters the pictures use
// (engine.cpp also holds the SIMD paths, which do not build for this target); the browser
// tests compare this module, bit for bit, with cases the native engine computed.
#include "page/tuning/tuning_curve.h"

namespace {

Engine engine;  // zero until the page sets its values
TuningFormants formants;
float lfo_points[TUNING_LFO_POINTS_MAX];

float* vocal_control(uint32_t index) {
  if (index >= PARAM_HEEL_JAW && index <= PARAM_HEEL_AGE) return &engine.heel[index - PARAM_HEEL_JAW];
  if (index >= PARAM_MID_JAW && index <= PARAM_MID_AGE) return &engine.mid[index - PARAM_MID_JAW];
  if (index >= PARAM_TOE_JAW && index <= PARAM_TOE_AGE) return &engine.toe[index - PARAM_TOE_JAW];
  return nullptr;
}

}  // namespace

// Without a C library the compiler's own calls for copying records must be defined here.
extern "C" void* memcpy(void* dst, const void* src, size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
  return dst;
}

extern "C" void* memset(void* dst, int c, size_t n) {
  auto* d = static_cast<unsigned char*>(dst);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<unsigned char>(c);
  return dst;
}

// Takes one plain value of input 0..31; parameters the pictures do not use are ignored.
// [page script]
extern "C" __attribute__((export_name("tuning_set"))) void tuning_set(uint32_t index, float plain) {
  if (float* v = vocal_control(index)) {
    *v = plain * 0.01f;
    return;
  }
  switch (index) {
    case PARAM_MID_ON: engine.mid_on = plain >= 0.5f ? 1 : 0; break;
    case PARAM_LFO_WAVEFORM: engine.lfo_shape = plain; break;
    case PARAM_LFO_AMOUNT: engine.lfo_depth = plain * 0.005f; break;
    case PARAM_LFO_BIAS: engine.lfo_bias = plain * 0.01f; break;
    case PARAM_LFO_SKEW: {
      float s = plain * 0.005f + 0.5f;
      s = s < 0.001f ? 0.001f : s;
      engine.lfo_skew = s > 0.999f ? 0.999f : s;
      break;
    }
    default: break;
  }
}

// The three bands' cutoffs then Qs at modulated position p (0..1). [page script]
extern "C" __attribute__((export_name("tuning_formants"))) const TuningFormants* tuning_formants_at(float p) {
  formants = tuning_formants(&engine, p);
  return &formants;
}

// One LFO cycle of n points (at most TUNING_LFO_POINTS_MAX); null for any other n.
// [page script]
extern "C" __attribute__((export_name("tuning_lfo"))) const float* tuning_lfo(uint32_t n) {
  if (n == 0 || n > TUNING_LFO_POINTS_MAX) return nullptr;
  tuning_lfo_cycle(&engine, lfo_points, n);
  return lfo_points;
}

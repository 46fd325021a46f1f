// What the plug-in formats' tests play through each format alike, so that their results can be
// compared across formats and builds: a deterministic input signal and a set of parameters that
// moves every part of the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/params.h"

// n samples without library maths (whose results differ between the two C runtimes): a
// sawtooth with noise from a linear congruential generator, loud and quiet in turns so that the
// envelope moves.
inline std::vector<float> session_input(size_t n) {
  std::vector<float> input(n);
  uint32_t noise = 12345;
  for (size_t i = 0; i < n; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const float saw = static_cast<float>(i % 200) / 100.0f - 1.0f;
    const float x = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
    input[i] = (0.4f * saw + 0.2f * x) * ((i / 3000) % 2 ? 1.0f : 0.05f);
  }
  return input;
}

// Parameter settings as normalised values (VST3's); the other formats get the plain values
// the VST3 processor derives from them (param_condition of param_to_plain), so that every
// engine sees the same floats: the LFO synchronised, the envelope, the mid setting on.
struct SessionSetting {
  uint32_t index;
  double normalized;
};
inline constexpr SessionSetting kSessionSettings[] = {
    {PARAM_LFO_ON, 1},         {PARAM_LFO_SYNC, 1},     {PARAM_LFO_SYNC_RATE, 10.0 / 23},
    {PARAM_LFO_WAVEFORM, 0.5}, {PARAM_LFO_AMOUNT, 0.5}, {PARAM_ENV_ON, 1},
    {PARAM_ENV_AMOUNT, 0.25},  {PARAM_MID_ON, 1},       {PARAM_TOE_AGE, 0.5},
    {PARAM_ENV_RELEASE, 0.5},  {PARAM_LFO_SKEW, 0.75},
};

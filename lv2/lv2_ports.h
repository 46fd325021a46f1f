// The LV2 port layout and the conversion of raw port values into engine values.
//
// Parameters travel as plain values on control ports (no normalisation): port = parameter
// index + 3 for the 32 inputs and the 4 outputs. The one twist is port 34: hosts show it as
// the plug-in's "enabled" switch (1 = processing on), while the engine's parameter 31 is
// "bypass" (1 = bypassed), so that port is inverted on the way in. Port 39, after them, is no
// parameter: a toggled output that says whether the MIDI pedal set the position last, for the
// UI (and any host that shows outputs). Ports are only ever appended: sessions address them
// by symbol, but some hosts by index too.
#pragma once

#include <cstdint>

#include "dsp/params.h"

// Port indices. Plain constants rather than an enum, so that "first input + parameter index"
// is ordinary unsigned arithmetic.
inline constexpr uint32_t LV2_PORT_AUDIO_IN = 0;   // audio input, mono
inline constexpr uint32_t LV2_PORT_AUDIO_OUT = 1;  // audio output, mono
inline constexpr uint32_t LV2_PORT_EVENTS = 2;     // atom sequence input; only time:Position is read
inline constexpr uint32_t LV2_PORT_FIRST_INPUT = 3;                                   // parameter 0
inline constexpr uint32_t LV2_PORT_ENABLED = LV2_PORT_FIRST_INPUT + PARAM_BYPASS;     // 34, parameter 31 inverted
inline constexpr uint32_t LV2_PORT_FIRST_OUTPUT = LV2_PORT_FIRST_INPUT + PARAM_INPUT_COUNT;  // 35, parameter 32
inline constexpr uint32_t LV2_PORT_MIDI_PEDAL = LV2_PORT_FIRST_OUTPUT + PARAM_OUTPUT_COUNT;  // 39, no parameter
inline constexpr uint32_t LV2_PORT_COUNT = LV2_PORT_MIDI_PEDAL + 1;                          // 40

// One input port's row in single precision: what the port conversion needs.
struct Lv2PortRow {
  uint32_t param;  // parameter index 0..31
  float min;       // plain minimum
  float max;       // plain maximum
  float def;       // plain default, in engine terms (bypass 0 = not bypassed)
  uint32_t kind;   // PARAM_FLAG_BYPASS | PARAM_FLAG_TOGGLE | PARAM_FLAG_INTEGER bits
};

// The 32 input rows, derived once from the parameter table so that the two never differ.
// [any thread; constant data]
extern const Lv2PortRow* const lv2_port_rows;

// The parameters that ports 35..38 report.
extern const uint32_t lv2_output_params[PARAM_OUTPUT_COUNT];

// Converts a raw value read from the port of parameter p (0..31) into the value the engine
// gets: bypass inverts (port > 0 means enabled, so bypass 0), toggles snap at > 0, the integer
// parameter rounds half away from zero, then everything is clamped to the row's range (±inf
// included). A NaN says nothing: it gives `previous`, the value the port had before, since a
// NaN in the engine would silence the filters for good. [audio thread; realtime-safe]
float lv2_port_convert(uint32_t p, float x, float previous);

// The range output port i (0..3, port 35 + i) declares, in single precision.
struct Lv2OutputRange {
  float min;
  float max;
};
extern const Lv2OutputRange* const lv2_output_ranges;  // [any thread; constant data]

// Limits what output port i reports to the range its description declares; a NaN reports the
// minimum. The engine's own value is not touched. Inline: run calls it for every output of
// every block, after the block's last sample, where a call costs the most.
// [audio thread; realtime-safe]
inline float lv2_output_clamp(uint32_t i, float x) {
  const Lv2OutputRange& r = lv2_output_ranges[i];
  if (x > r.max) return r.max;
  return x >= r.min ? x : r.min;  // a NaN fails the test and reports the minimum
}

// Converts a value stored in a saved state for parameter p (0..31) into the engine value to
// stage: bypass and toggles snap at > 0 (the stored bypass is already the engine's value and
// is not inverted), the integer parameter rounds, then clamped. [any thread; realtime-safe]
float lv2_restore_convert(uint32_t p, float x);

// What the editor shows that is no parameter: read-only states of the plug-in, sent to the page
// as values at the indices after the parameter table's, so that they travel the same "s"
// message and the same change-only paths as the outputs. An adapter that has them opens its
// editor with EDITOR_VALUE_COUNT values, one that has none with PARAM_COUNT; the page keeps
// each one off until it is told otherwise. Nothing sets them from the page: a gesture on one of
// these indices is dropped by the adapters, which take gestures for inputs only.
#pragma once

#include <cstdint>

#include "dsp/params.h"

enum : uint32_t {
  // 1 while the position the engine uses came from the MIDI pedal (it moved the position last),
  // 0 once the host, the editor or a restored state has set the position since. Only the
  // adapters that read the MIDI pedal themselves (LV2, CLAP) send it: a VST3 host hands the
  // pedal over as automation of the position, indistinguishable from any other.
  EDITOR_STATUS_MIDI_PEDAL = PARAM_COUNT,
  EDITOR_VALUE_COUNT = PARAM_COUNT + 1,  // parameters and states together
};

// The title the page and the hosts' port lists give the MIDI pedal's state.
inline constexpr char EDITOR_STATUS_MIDI_PEDAL_TITLE[] = "MIDI pedal";

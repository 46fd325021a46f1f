// The factory bank: the presets Yawpa ships with, in every format and in the editor. The
// build writes the LV2 preset file, the VST3 .vstpreset files and the page's list from this
// one table.
#pragma once

#include <cstddef>

#include "dsp/params.h"

// One preset: a name, the category it is listed under, and the plain value of every input
// parameter but bypass, which a preset never changes.
struct FactoryPreset {
  const char* name;                  // as hosts and the editor list it, e.g. "Funk Quack"
  const char* category;              // the bank or sub-folder it is listed under, e.g. "Auto-wah"
  float values[PARAM_INPUT_COUNT];   // plain values by parameter index; values[PARAM_BYPASS] is unused, 0
};

extern const FactoryPreset factory_presets[];  // [any thread; constant data]
extern const size_t factory_preset_count;

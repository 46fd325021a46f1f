// Stand-in bank until the factory bank lands.
// Three presets in two categories, enough for the editor's preset bar to list, step through
// and apply. Values are plain, in table order; bypass (the last) is unused and 0.
#include "factory_presets.h"

const FactoryPreset factory_presets[] = {
    {"Funk Quack", "Auto-wah",
     {50, 100, 12.4222f, 12.6221f, 32.6749f, 50, 100, 0, 46.6583f, 71.2919f, 45.015f, 50, 100, 95.9427f, 69.4366f,
      55.0607f, 50, 100, 0, 1, 100, 0, 0, 0, 2, 8, 0, 1, 80, 5, 120, 0}},
    {"Slow Vowels", "LFO",
     {40, 100, 20, 10, 30, 40, 90, 1, 60, 80, 45, 50, 100, 90, 70, 55, 60, 100, 1, 2.25f, 70, 0, -20, 0, 0.35f, 8, 0,
      0, 100, 100, 100, 0}},
    {"Eighth Talk", "LFO",
     {50, 85, 15, 15, 35, 50, 100, 0, 46.6583f, 71.2919f, 45.015f, 50, 100, 95, 75, 60, 50, 100, 1, 3, 100, 10, 30, 1,
      2, 11, 90, 0, 100, 100, 100, 0}},
};

const size_t factory_preset_count = sizeof factory_presets / sizeof factory_presets[0];

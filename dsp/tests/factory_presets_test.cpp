// The factory bank is data every format's files are written from: a value out of range, a
// fraction in a toggle or a duplicate name would reach hosts as it is.
#include "dsp/factory_presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace {

const char* const kCategories[] = {"Pedal", "Auto-wah", "Tempo sync", "Vowel sweep", "Talk box", "Special"};

TEST(FactoryPresets, EveryValueIsAPlainValueTheParameterCanHold) {
  ASSERT_GE(factory_preset_count, 24u);
  for (size_t n = 0; n < factory_preset_count; ++n) {
    const FactoryPreset& p = factory_presets[n];
    for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
      const float v = p.values[i];
      const ParamRange& r = param_input_ranges[i];
      ASSERT_TRUE(std::isfinite(v)) << p.name << " " << param_state_keys[i];
      EXPECT_GE(v, r.min) << p.name << " " << param_state_keys[i];
      EXPECT_LE(v, r.max) << p.name << " " << param_state_keys[i];
      // Whole numbers where the parameter is stepped: conditioning would otherwise move them,
      // and the value a host shows would differ from the one the engine uses.
      if (r.flags & (PARAM_FLAG_INTEGER | PARAM_FLAG_TOGGLE)) {
        EXPECT_EQ(v, std::floor(v)) << p.name << " " << param_state_keys[i];
      }
      EXPECT_EQ(static_cast<double>(v), param_condition(i, v)) << p.name << " " << param_state_keys[i];
    }
    EXPECT_EQ(p.values[PARAM_BYPASS], 0.0f) << p.name;
  }
}

TEST(FactoryPresets, NamesAreUniqueAndCategoriesFromTheBanksList) {
  std::set<std::string> names, used;
  for (size_t n = 0; n < factory_preset_count; ++n) {
    const FactoryPreset& p = factory_presets[n];
    ASSERT_NE(p.name, nullptr);
    ASSERT_NE(p.category, nullptr);
    EXPECT_GT(std::strlen(p.name), 0u);
    // Names become file names (.vstpreset) and Turtle strings: printable ASCII, none of the
    // characters a file system or a quoted literal would take apart.
    for (const char* c = p.name; *c; ++c) {
      EXPECT_TRUE(*c >= 0x20 && *c < 0x7F && !std::strchr("\\/:*?\"<>|", *c)) << p.name;
    }
    EXPECT_TRUE(names.insert(p.name).second) << "twice: " << p.name;
    bool known = false;
    for (const char* c : kCategories) known = known || std::strcmp(c, p.category) == 0;
    EXPECT_TRUE(known) << p.name << " in " << p.category;
    used.insert(p.category);
  }
  // Every category holds something: an empty folder in a host's browser is a dead end.
  EXPECT_EQ(used.size(), sizeof kCategories / sizeof kCategories[0]);
}

}  // namespace

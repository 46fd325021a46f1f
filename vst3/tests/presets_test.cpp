// The factory .vstpreset files as a host uses them: each one found where the folder layout
// says, read back with our reader, its "Comp" chunk given to the processor's setState, and the
// processor's state then holding exactly the preset's values. Malformed files are refused by
// the reader before anything reaches the processor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dsp/factory_presets.h"
#include "host.h"
#include "malformed.h"
#include "presets/preset_store.h"
#include "presets/vstpreset.h"
#include "state/state_block.h"
#include "vst3/classes.h"
#include "yawpa_settings.h"

namespace {

const uint32_t kProcessorWords[4] = {YAWPA_PROCESSOR_CID_WORDS};

std::string preset_path(const FactoryPreset& p) {
  std::string dir = YAWPA_VST3_PRESETS_DIR;
#if defined(_WIN32)
  if (dir[0] == '/') dir = "Z:" + dir;  // under Wine the build's Unix paths live on drive Z:
#endif
  return dir + "/Korvo.DIGITAL/Yawpa/" + p.category + "/" + p.name + ".vstpreset";
}

std::vector<uint8_t> slurp(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// What a host does with a preset file: read it, and only if it is accepted, hand its state to
// the processor.
VstPresetResult load_preset_file(HostProcessor* p, const std::vector<uint8_t>& file, vst3_result* set_state) {
  VstPresetFile read = {};
  const VstPresetResult r = vstpreset_read(file.data(), file.size(), kProcessorWords, &read);
  if (r == VSTPRESET_OK) *set_state = processor_load(p, std::vector<uint8_t>(read.comp.data, read.comp.data + read.comp.size));
  return r;
}

// The processor's 32 values, from its own getState.
bool saved_values(HostProcessor* p, float values[PARAM_INPUT_COUNT]) {
  const std::vector<uint8_t> block = processor_save(p);
  return !block.empty() && state_block_accept(block.data(), block.size(), values) == 0;
}

struct PresetsTest : ::testing::Test {
  HostProcessor proc{};
  void SetUp() override {
    HostModule* m = host_shared_module();
    ASSERT_NE(m, nullptr) << host_last_error();
    proc = processor_new(m);
    ASSERT_NE(proc.component, nullptr);
  }
  void TearDown() override {
    if (proc.component) processor_delete(&proc);
  }
};

TEST_F(PresetsTest, EveryFactoryPresetRestoresExactlyItsValues) {
  processor_start(&proc, 48000);
  for (size_t n = 0; n < factory_preset_count; ++n) {
    const FactoryPreset& preset = factory_presets[n];
    SCOPED_TRACE(preset.name);
    const std::vector<uint8_t> file = slurp(preset_path(preset));
    ASSERT_FALSE(file.empty()) << preset_path(preset);
    vst3_result set = VST3_FALSE;
    ASSERT_EQ(load_preset_file(&proc, file, &set), VSTPRESET_OK);
    ASSERT_EQ(set, VST3_OK);
    float values[PARAM_INPUT_COUNT];
    ASSERT_TRUE(saved_values(&proc, values));
    for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) EXPECT_EQ(values[i], preset.values[i]) << param_state_keys[i];
  }
}

// The folder holds the bank and nothing else, one file per preset.
TEST_F(PresetsTest, TheFolderHoldsOneFilePerPreset) {
  std::string dir = YAWPA_VST3_PRESETS_DIR;
#if defined(_WIN32)
  if (dir[0] == '/') dir = "Z:" + dir;
#endif
  size_t files = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (entry.is_regular_file()) ++files;
  }
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(files, factory_preset_count);
}

TEST_F(PresetsTest, MalformedFilesAreRefusedAndTheProcessorKeepsItsState) {
  processor_start(&proc, 48000);
  const std::vector<uint8_t> good = slurp(preset_path(factory_presets[0]));
  ASSERT_FALSE(good.empty());
  // Another preset first, so that the malformed copies of the first would show if they got
  // through.
  vst3_result set = VST3_FALSE;
  ASSERT_EQ(load_preset_file(&proc, slurp(preset_path(factory_presets[1])), &set), VSTPRESET_OK);
  const std::vector<uint8_t> before = processor_save(&proc);
  ASSERT_FALSE(before.empty());
  for (const MalformedPreset& m : malformed_presets(good)) {
    set = VST3_NOT_IMPLEMENTED;
    EXPECT_EQ(load_preset_file(&proc, m.bytes, &set), m.expected) << m.what;
    EXPECT_EQ(set, VST3_NOT_IMPLEMENTED) << m.what << ": reached setState";
    EXPECT_EQ(processor_save(&proc), before) << m.what;
  }
}

// The user store's folder is named as the factory reports the vendor and the processor, and
// its files say the processor's category: a host's browser files them with this plug-in's.
TEST(UserPresetStore, NamesItsFolderAsTheFactoryReportsThePlugin) {
  EXPECT_STREQ(PRESET_STORE_COMPANY, VST3_FACTORY_VENDOR);
  EXPECT_STREQ(PRESET_STORE_PLUGIN, vst3_classes[VST3_CLASS_PROCESSOR].name);
  EXPECT_STREQ(PRESET_STORE_PLUGIN_CATEGORY, vst3_classes[VST3_CLASS_PROCESSOR].sub_categories);
}

// A preset saved through the LV2 UI's store (its format's name in the state) is a file the
// VST3 processor restores as a host hands it over, with exactly the saved values and bypass
// as it was.
TEST_F(PresetsTest, AUserPresetSavedByTheLv2StoreRestoresInTheVst3Processor) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "yawpa-user-presets-across";
  std::filesystem::remove_all(dir);
  PresetPath folder{};
  const auto native = dir.native();
  native.copy(folder.text, native.size());
  folder.length = native.size();
  PresetStore store;
  preset_store_open(&store, &folder, "lv2");
  const FactoryPreset& preset = factory_presets[3];
  std::string request = "save {\"name\": \"Across\", \"values\": {";
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    if (i == PARAM_BYPASS) continue;
    char number[48];
    std::snprintf(number, sizeof number, "%.9g", double(preset.values[i]));
    request += std::string(request.back() == '{' ? "" : ", ") + "\"" + param_state_keys[i] + "\": " + number;
  }
  request += "}, \"overwrite\": false}";
  char* reply = preset_store_answer(&store, request.data(), request.size());
  ASSERT_NE(reply, nullptr);
  EXPECT_STREQ(reply, "saved {\"id\": \"Across.vstpreset\", \"name\": \"Across\"}");
  std::free(reply);

  processor_start(&proc, 48000);
  vst3_result set = VST3_FALSE;
  ASSERT_EQ(load_preset_file(&proc, slurp((dir / "Across.vstpreset").string()), &set), VSTPRESET_OK);
  ASSERT_EQ(set, VST3_OK);
  float values[PARAM_INPUT_COUNT];
  ASSERT_TRUE(saved_values(&proc, values));
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) EXPECT_EQ(values[i], preset.values[i]) << param_state_keys[i];
  std::filesystem::remove_all(dir);
}

}  // namespace

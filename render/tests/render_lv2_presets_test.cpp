// The LV2 factory bank as a host reads it: lilv finds every preset of the table in the built
// bundle, with its label, its bank and every input port's value but "enabled"; restored into
// a lilv instance, each one plays the same bits as yawpa-render given the table's values.
// Skipped when this build has no LV2 bundle.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sndfile.h>
#include <sys/stat.h>

#include "dsp/factory_presets.h"
#include "render/render_run.h"
#include "render_process.h"
#include "yawpa_settings.h"

namespace {

constexpr const char* kRdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

// The host's URID map; lilv needs one to turn port values into typed atoms.
struct Urids {
  std::map<std::string, LV2_URID> ids;
  LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                     auto* u = static_cast<Urids*>(h);
                     auto [it, added] = u->ids.emplace(uri, static_cast<LV2_URID>(u->ids.size() + 1));
                     return it->second;
                   }};
  LV2_Feature feature{LV2_URID__map, &map};
};

// What lilv_state_restore hands the host: each port's value, by symbol, with its type.
struct Restored {
  Urids* urids;
  std::map<std::string, float> values;
  int badly_typed = 0;
};

void set_port(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
  auto* r = static_cast<Restored*>(user);
  if (size != sizeof(float) || type != r->urids->map.map(r->urids, LV2_ATOM__Float)) {
    ++r->badly_typed;
    return;
  }
  float v;
  std::memcpy(&v, value, sizeof v);
  r->values[symbol] = v;
}

struct World {
  LilvWorld* world = lilv_world_new();
  const LilvPlugin* plugin = nullptr;
  ~World() { lilv_world_free(world); }
  bool load() {
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, YAWPA_LV2_BUNDLES "/korvo-yawpa.lv2/");
    lilv_world_load_bundle(world, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(world, YAWPA_LV2_URI);
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    return plugin != nullptr;
  }
  // The one string object of (subject, predicate), or "".
  std::string get(const LilvNode* subject, const char* predicate) {
    LilvNode* p = lilv_new_uri(world, predicate);
    LilvNode* o = lilv_world_get(world, subject, p, nullptr);
    std::string s = o ? lilv_node_as_string(o) : "";
    lilv_node_free(o);
    lilv_node_free(p);
    return s;
  }
};

const FactoryPreset* by_name(const std::string& name) {
  for (size_t n = 0; n < factory_preset_count; ++n) {
    if (name == factory_presets[n].name) return &factory_presets[n];
  }
  return nullptr;
}

// A second and a half of test signal with something for each part of the bank to do: a
// sine, noise bursts whose attacks move the envelope, and quiet gaps where it falls back.
std::vector<float> test_signal(int rate) {
  std::vector<float> s(static_cast<size_t>(rate) * 3 / 2);
  uint32_t noise = 12345;
  for (size_t i = 0; i < s.size(); ++i) {
    noise = noise * 1664525u + 1013904223u;
    const float white = static_cast<float>(static_cast<int32_t>(noise)) / 2147483648.0f;
    const size_t in_burst = i % (static_cast<size_t>(rate) / 4);
    const float burst = in_burst < static_cast<size_t>(rate) / 8 ? 1.0f - static_cast<float>(in_burst) * 8.0f / rate : 0.0f;
    s[i] = 0.1f * std::sin(static_cast<float>(i) * 0.0412f) + 0.15f * burst * white;
  }
  return s;
}

// The preset restored into a fresh instance at the renderer's block size; false when lilv
// cannot make or restore the state.
bool play_through_lilv(World* w, Urids* urids, const LilvNode* preset, const std::vector<float>& in, int rate,
                       std::vector<float>* out, Restored* restored) {
  LilvState* state = lilv_state_new_from_world(w->world, &urids->map, preset);
  if (!state) return false;
  const LV2_Feature* features[] = {&urids->feature, nullptr};
  LilvInstance* instance = lilv_plugin_instantiate(w->plugin, rate, features);
  if (!instance) {
    lilv_state_free(state);
    return false;
  }
  // Every control port starts at its description's default, as a host sets them; the
  // preset then sets its own.
  const uint32_t ports = lilv_plugin_get_num_ports(w->plugin);
  std::vector<float> mins(ports), maxs(ports), defaults(ports);
  lilv_plugin_get_port_ranges_float(w->plugin, mins.data(), maxs.data(), defaults.data());
  std::vector<float> controls(ports, 0.0f);
  for (uint32_t i = 0; i < ports; ++i) controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
  lilv_state_restore(state, instance, set_port, restored, 0, features);
  lilv_state_free(state);
  for (const auto& [symbol, value] : restored->values) {
    LilvNode* sym = lilv_new_string(w->world, symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(w->plugin, sym);
    lilv_node_free(sym);
    if (port) controls[lilv_port_get_index(w->plugin, port)] = value;
  }

  std::vector<float> block_in(RENDER_BLOCK_FRAMES), block_out(RENDER_BLOCK_FRAMES);
  for (uint32_t i = 0; i < ports; ++i) lilv_instance_connect_port(instance, i, &controls[i]);
  lilv_instance_connect_port(instance, 0, block_in.data());
  lilv_instance_connect_port(instance, 1, block_out.data());
  lilv_instance_connect_port(instance, 2, nullptr);  // the events port is optional
  lilv_instance_activate(instance);
  out->clear();
  for (size_t at = 0; at < in.size(); at += RENDER_BLOCK_FRAMES) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(RENDER_BLOCK_FRAMES, in.size() - at));
    std::copy(in.begin() + at, in.begin() + at + n, block_in.begin());
    lilv_instance_run(instance, n);
    out->insert(out->end(), block_out.begin(), block_out.begin() + n);
  }
  lilv_instance_deactivate(instance);
  lilv_instance_free(instance);
  return true;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(Lv2FactoryPresets, LilvListsTheWholeBankWithLabelsBanksAndEveryValue) {
  if (!exists(YAWPA_LV2_BUNDLES "/korvo-yawpa.lv2/presets.ttl")) GTEST_SKIP() << "no LV2 bundle";
  World w;
  ASSERT_TRUE(w.load());
  Urids urids;
  LilvNode* preset_class = lilv_new_uri(w.world, LV2_PRESETS__Preset);
  LilvNodes* presets = lilv_plugin_get_related(w.plugin, preset_class);
  lilv_node_free(preset_class);
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(lilv_nodes_size(presets), factory_preset_count);
  std::map<std::string, int> seen;
  LILV_FOREACH(nodes, i, presets) {
    const LilvNode* preset = lilv_nodes_get(presets, i);
    lilv_world_load_resource(w.world, preset);
    const std::string label = w.get(preset, kRdfsLabel);
    const FactoryPreset* p = by_name(label);
    ASSERT_NE(p, nullptr) << "a preset the table does not hold: " << lilv_node_as_uri(preset) << " " << label;
    ++seen[label];
    // Its bank is a pset:Bank labelled with the preset's category.
    LilvNode* bank_pred = lilv_new_uri(w.world, LV2_PRESETS__bank);
    LilvNode* bank = lilv_world_get(w.world, preset, bank_pred, nullptr);
    lilv_node_free(bank_pred);
    ASSERT_NE(bank, nullptr) << label;
    EXPECT_EQ(w.get(bank, kRdfsLabel), p->category) << label;
    lilv_node_free(bank);

    LilvState* state = lilv_state_new_from_world(w.world, &urids.map, preset);
    ASSERT_NE(state, nullptr) << label;
    EXPECT_STREQ(lilv_state_get_label(state), p->name);
    Restored r{&urids, {}, 0};
    lilv_state_emit_port_values(state, set_port, &r);
    lilv_state_free(state);
    EXPECT_EQ(r.badly_typed, 0) << label;
    EXPECT_EQ(r.values.size(), PARAM_INPUT_COUNT - 1u) << label;
    EXPECT_EQ(r.values.count("enabled"), 0u) << label << ": a preset must not switch the plug-in";
    for (uint32_t k = 0; k < PARAM_INPUT_COUNT; ++k) {
      if (k == PARAM_BYPASS) continue;
      auto it = r.values.find(param_state_keys[k]);
      ASSERT_NE(it, r.values.end()) << label << " lacks " << param_state_keys[k];
      EXPECT_EQ(it->second, p->values[k]) << label << " " << param_state_keys[k];
    }
  }
  lilv_nodes_free(presets);
  for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
}

TEST(Lv2FactoryPresets, EachRestoredPresetPlaysTheRenderersBits) {
  if (!exists(YAWPA_LV2_BUNDLES "/korvo-yawpa.lv2/presets.ttl")) GTEST_SKIP() << "no LV2 bundle";
  World w;
  ASSERT_TRUE(w.load());
  Urids urids;
  constexpr int kRate = 48000;
  ScratchDir dir;
  Sound in{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, kRate, test_signal(kRate)};
  ASSERT_TRUE(write_sound(dir.file("in.wav"), in));

  for (size_t n = 0; n < factory_preset_count; ++n) {
    const FactoryPreset& p = factory_presets[n];
    SCOPED_TRACE(p.name);
    // The preset by its URI, as a host that stored it in a project asks for it again.
    LilvNode* preset = nullptr;
    {
      LilvNode* preset_class = lilv_new_uri(w.world, LV2_PRESETS__Preset);
      LilvNodes* presets = lilv_plugin_get_related(w.plugin, preset_class);
      lilv_node_free(preset_class);
      LILV_FOREACH(nodes, i, presets) {
        const LilvNode* node = lilv_nodes_get(presets, i);
        lilv_world_load_resource(w.world, node);
        if (w.get(node, kRdfsLabel) == p.name) preset = lilv_node_duplicate(node);
      }
      lilv_nodes_free(presets);
    }
    ASSERT_NE(preset, nullptr);
    std::vector<float> hosted;
    Restored r{&urids, {}, 0};
    const bool played = play_through_lilv(&w, &urids, preset, in.samples, kRate, &hosted, &r);
    lilv_node_free(preset);
    ASSERT_TRUE(played);
    ASSERT_EQ(r.values.size(), PARAM_INPUT_COUNT - 1u);

    std::vector<std::string> args = {dir.file("in.wav"), dir.file("render.wav")};
    for (uint32_t k = 0; k < PARAM_INPUT_COUNT; ++k) {
      if (k == PARAM_BYPASS) continue;
      char value[32];
      std::snprintf(value, sizeof value, "%.9g", static_cast<double>(p.values[k]));
      args.push_back(std::string(param_state_keys[k]) + "=" + value);
    }
    const ProcessResult rendered = run_render(args);
    ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
    Sound out;
    ASSERT_TRUE(read_sound(dir.file("render.wav"), &out));
    ASSERT_EQ(out.samples.size(), hosted.size());
    size_t differing = 0;
    for (size_t i = 0; i < hosted.size(); ++i) differing += std::memcmp(&out.samples[i], &hosted[i], sizeof(float)) != 0;
    EXPECT_EQ(differing, 0u);
    // A render that is silence or the dry signal would agree trivially for some presets; the
    // bank's presets all filter.
    size_t changed = 0;
    for (size_t i = 0; i < hosted.size(); ++i) changed += hosted[i] != in.samples[i];
    EXPECT_GT(changed, hosted.size() / 2);
  }
}

}  // namespace

// The UI as an LV2 host finds it in a Windows bundle's description, read by lilv: the
// description is generated here natively, exactly as the Windows build writes it, into a
// bundle of its own; and the Linux bundle's X11 UI, as built.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <set>
#include <string>

#include "lv2/lv2_ports.h"
#include "yawpa_settings.h"

namespace {

struct World {
  LilvWorld* world = lilv_world_new();
  ~World() { lilv_world_free(world); }
  LilvNode* uri(const char* u) { return lilv_new_uri(world, u); }
  // The plug-in of the bundle folder (with a trailing slash), or null.
  const LilvPlugin* load(const std::string& bundle) {
    LilvNode* b = lilv_new_file_uri(world, nullptr, bundle.c_str());
    lilv_world_load_bundle(world, b);
    lilv_node_free(b);
    LilvNode* u = uri(YAWPA_LV2_URI);
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), u);
    lilv_node_free(u);
    return p;
  }
  // Every object of (subject, predicate), as strings.
  std::set<std::string> objects(const LilvNode* subject, const char* predicate) {
    LilvNode* pred = uri(predicate);
    LilvNodes* found = lilv_world_find_nodes(world, subject, pred, nullptr);
    std::set<std::string> out;
    LILV_FOREACH(nodes, i, found) out.insert(lilv_node_as_string(lilv_nodes_get(found, i)));
    lilv_nodes_free(found);
    lilv_node_free(pred);
    return out;
  }
};

// The bundle's one UI, of the bundle's own binary, with its type and its feature lists as
// read by lilv, and one float notification for every control port, inputs and outputs.
struct Expected {
  const char* bundle;
  const char* type;
  std::set<std::string> required, optional, extension_data;
};

void expect_ui(const Expected& e) {
  World w;
  const LilvPlugin* p = w.load(e.bundle);
  ASSERT_NE(p, nullptr) << e.bundle;
  LilvUIs* uis = lilv_plugin_get_uis(p);
  ASSERT_EQ(1u, lilv_uis_size(uis));
  const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
  EXPECT_EQ(std::string(YAWPA_LV2_URI "#ui"), lilv_node_as_uri(lilv_ui_get_uri(ui)));
  LilvNode* type = w.uri(e.type);
  EXPECT_TRUE(lilv_ui_is_a(ui, type)) << e.type;
  lilv_node_free(type);
  EXPECT_STREQ(lilv_node_as_uri(lilv_plugin_get_library_uri(p)), lilv_node_as_uri(lilv_ui_get_binary_uri(ui)));

  const LilvNode* u = lilv_ui_get_uri(ui);
  EXPECT_EQ(e.required, w.objects(u, LV2_CORE__requiredFeature));
  EXPECT_EQ(e.optional, w.objects(u, LV2_CORE__optionalFeature));
  EXPECT_EQ(e.extension_data, w.objects(u, LV2_CORE__extensionData));
  EXPECT_EQ(std::set<std::string>{LV2_UI__scaleFactor}, w.objects(u, LV2_OPTIONS__supportedOption));

  LilvNode* notification = w.uri(LV2_UI__portNotification);
  LilvNodes* notes = lilv_world_find_nodes(w.world, u, notification, nullptr);
  std::set<uint32_t> ports;
  LILV_FOREACH(nodes, i, notes) {
    const LilvNode* n = lilv_nodes_get(notes, i);
    EXPECT_EQ(std::set<std::string>{YAWPA_LV2_URI}, w.objects(n, LV2_UI__plugin));
    EXPECT_EQ(std::set<std::string>{LV2_UI__floatProtocol}, w.objects(n, LV2_UI_PREFIX "protocol"));
    for (const std::string& index : w.objects(n, LV2_UI__portIndex)) ports.insert(static_cast<uint32_t>(std::stoul(index)));
  }
  lilv_nodes_free(notes);
  lilv_node_free(notification);
  std::set<uint32_t> expected;
  for (uint32_t port = LV2_PORT_FIRST_INPUT; port < LV2_PORT_COUNT; ++port) expected.insert(port);
  EXPECT_EQ(expected, ports);
  lilv_uis_free(uis);
}

// Nothing is required: without a parent the editor opens its own window, without touch the
// host only gets writes, without a map only the logger's levels are missing.
TEST(UiDescription, TheWindowsBundleDeclaresTheUiOfItsOwnBinary) {
  expect_ui({YAWPA_LV2_UI_BUNDLE_DIR "/", LV2_UI__WindowsUI, {},
             {LV2_UI__parent, LV2_UI__touch, LV2_UI__idleInterface, LV2_LOG__log, LV2_URID__map, LV2_OPTIONS__options},
             {LV2_UI__idleInterface}});
}

// The editor process needs a window to embed into; the size travels through ui:resize both ways.
TEST(UiDescription, TheLinuxBundleDeclaresAnX11UiNeedingItsParent) {
  expect_ui({YAWPA_LV2_BUNDLE_DIR "/", LV2_UI__X11UI, {LV2_UI__parent},
             {LV2_UI__touch, LV2_UI__resize, LV2_UI__idleInterface, LV2_LOG__log, LV2_URID__map, LV2_OPTIONS__options},
             {LV2_UI__idleInterface, LV2_UI__resize}});
}

}  // namespace

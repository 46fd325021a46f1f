// The LV2 binary's UI as a host of ours loads it: the built bundle installed into a folder of
// the test's with the stand-in browser runtime of the editor tests (as WebView2Loader.dll),
// lv2ui_descriptor from the bundle's binary, a host window of the test thread as the parent,
// page messages injected through the stand-in and what the page is sent read from its log.
// The test thread is the host's UI thread and serves its messages while it waits.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "editor/editor_status.h"
#include "editor/windows/tests/standin/standin_client.h"
#include "lv2/lv2_ports.h"
#include "test_host.h"
#include "yawpa_settings.h"

namespace {

using namespace standin_client;

// What the host heard from the UI, in order.
struct Heard {
  std::vector<std::string> calls;
  // Last value written to each port, indexed by port number, so a test can play the host and copy
  // it to the plug-in's control port.
  float controls[LV2_PORT_COUNT] = {};
};

// The controller is the fixture's Heard, handed over at instantiate. The value is printed with six
// decimals, then the size and the format: 10 written to port 4 becomes "write 4 10.000000 4 0".
void heard_write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  Heard* h = static_cast<Heard*>(controller);
  float v;
  memcpy(&v, buffer, sizeof v);
  if (port < LV2_PORT_COUNT) h->controls[port] = v;
  h->calls.push_back("write " + std::to_string(port) + " " + std::to_string(v) + " " + std::to_string(size) + " " +
                     std::to_string(format));
}
// Touches go into the same list as the writes, so one comparison checks the order of both.
void heard_touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
  static_cast<Heard*>(handle)->calls.push_back("touch " + std::to_string(port) + (grabbed ? " on" : " off"));
}

struct EditorUi : ::testing::Test {
  std::string bundle;
  HMODULE binary = nullptr;
  const LV2UI_Descriptor* ui_descriptor = nullptr;
  Runtime runtime;
  Heard heard;
  LV2UI_Touch touch = {&heard, heard_touch};
  UridTable urids;
  HWND parent = nullptr;
  LV2UI_Handle ui = nullptr;
  LV2UI_Widget widget = nullptr;

  void SetUp() override {
    bundle = windows_path(YAWPA_INSTALLED_BUNDLE);
    binary = LoadLibraryA((bundle + "\\korvo-yawpa.dll").c_str());
    ASSERT_NE(binary, nullptr);
    // The module handle stays open until TearDown because this entry and the descriptor it returns
    // live inside the binary.
    const LV2UI_Descriptor* (*entry)(uint32_t) = nullptr;
    ASSERT_TRUE(find(binary, "lv2ui_descriptor", &entry));
    ui_descriptor = entry(0);
    ASSERT_NE(ui_descriptor, nullptr);
    // Hosts count the index up until they get null, so index 1 must end the list.
    EXPECT_EQ(nullptr, entry(1));
    ASSERT_TRUE(runtime.load(bundle));
    runtime.c.configure(0);
    urid_table_init(&urids);
    parent = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 900, 800, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  // Runs even when an assertion stopped SetUp half-way, hence the null checks. The UI goes first,
  // while its parent window and its code still exist; the binary goes last because ui_descriptor
  // points into it.
  void TearDown() override {
    if (ui) ui_descriptor->cleanup(ui);
    if (parent) DestroyWindow(parent);
    if (runtime.module) FreeLibrary(runtime.module);
    if (binary) FreeLibrary(binary);
  }
  // The feature records live only for this call. That is enough because the UI copies the touch
  // record and keeps just pointers to what lies behind them, heard and urids, which are fixture
  // members and outlive it.
  bool open(bool with_parent, bool with_touch) {
    LV2_Feature f_parent = {LV2_UI__parent, parent};
    LV2_Feature f_touch = {LV2_UI__touch, &touch};
    LV2_Feature f_map = {LV2_URID__map, &urids.map};
    std::vector<const LV2_Feature*> features = {&f_map};
    if (with_parent) features.push_back(&f_parent);
    if (with_touch) features.push_back(&f_touch);
    features.push_back(nullptr);
    // The bundle path gets a trailing separator, as hosts usually give it, so the UI's trimming is
    // exercised too.
    ui = ui_descriptor->instantiate(ui_descriptor, YAWPA_LV2_URI, (bundle + "\\").c_str(), heard_write, &heard,
                                    &widget, features.data());
    return ui != nullptr;
  }
  void port_event(uint32_t port, float x) { ui_descriptor->port_event(ui, port, sizeof x, 0, &x); }
};

TEST_F(EditorUi, OpensInTheHostsWindowOrAWindowOfItsOwn) {
  ASSERT_TRUE(open(true, true));
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(IsWindow(static_cast<HWND>(widget)));
  // GA_PARENT gives the direct parent, so this proves the widget is a child of the host's window
  // and not merely owned by it.
  EXPECT_EQ(parent, GetAncestor(static_cast<HWND>(widget), GA_PARENT));
  EXPECT_EQ(1, runtime.count("korvo-yawpa.lv2\\index.html")) << runtime.log();
  // The UI pushes nothing of its own.
  EXPECT_EQ(0, runtime.count("post 0 s "));
  // The handle is cleared after cleanup so that TearDown does not clean up the same UI twice if
  // the next open fails early.
  ui_descriptor->cleanup(ui);
  ui = nullptr;
  ASSERT_TRUE(open(false, true));
  EXPECT_TRUE(IsWindow(static_cast<HWND>(widget)));
  // A top-level window has the desktop as its parent.
  EXPECT_EQ(GetDesktopWindow(), GetAncestor(static_cast<HWND>(widget), GA_PARENT));
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(ui_descriptor->extension_data(LV2_UI__idleInterface));
  ASSERT_NE(idle, nullptr);
  // Zero tells the host to keep the UI open; any other value would ask it to close.
  EXPECT_EQ(0, idle->idle(ui));
}

TEST_F(EditorUi, GesturesAreTouchedAndWrittenInOrder) {
  ASSERT_TRUE(open(true, true));
  // The letters b, s and e begin, set and end a gesture. Mix is parameter 1, hence port 1 + 3 = 4,
  // and the 250 is clamped to 100 on its way to the host.
  ASSERT_TRUE(runtime.send(0, value_text('b', PARAM_MIX, 10)));
  ASSERT_TRUE(runtime.send(0, value_text('s', PARAM_MIX, 250)));
  ASSERT_TRUE(runtime.send(0, value_text('e', PARAM_MIX, 42)));
  const std::vector<std::string> expected = {"touch 4 on", "write 4 10.000000 4 0", "write 4 100.000000 4 0",
                                             "write 4 42.000000 4 0", "touch 4 off"};
  EXPECT_EQ(expected, heard.calls);
  heard.calls.clear();
  ASSERT_TRUE(runtime.send(0, value_text('b', PARAM_BYPASS, 1)));  // bypass on: enabled off
  ASSERT_TRUE(runtime.send(0, value_text('e', PARAM_BYPASS, 1)));
  // Touch on, two writes, touch off: index 1 is the write made by the begin message.
  ASSERT_EQ(4u, heard.calls.size());
  EXPECT_EQ("write 34 0.000000 4 0", heard.calls[1]);
}

TEST_F(EditorUi, WithoutTouchTheHostGetsOnlyWrites) {
  ASSERT_TRUE(open(true, false));
  // Parameter 25 is port 28. The rate runs from 1 to 24 in whole steps, so -3 is clamped to 1 and
  // 2.5 is rounded up to 3.
  ASSERT_TRUE(runtime.send(0, value_text('b', PARAM_LFO_SYNC_RATE, -3)));
  ASSERT_TRUE(runtime.send(0, value_text('e', PARAM_LFO_SYNC_RATE, 2.5f)));
  const std::vector<std::string> expected = {"write 28 1.000000 4 0", "write 28 3.000000 4 0"};
  EXPECT_EQ(expected, heard.calls);
}

TEST_F(EditorUi, PortValuesReachThePageAsEngineValues) {
  ASSERT_TRUE(open(true, true));
  port_event(LV2_PORT_ENABLED, 0);  // disabled: bypass on
  EXPECT_EQ(1, runtime.count("post 0 " + value_text('s', PARAM_BYPASS, 1)));
  port_event(36, 0.25f);  // output 33 unchanged
  EXPECT_EQ(1, runtime.count("post 0 " + value_text('s', PARAM_OUT_LFO_PHASE, 0.25f)));
  port_event(35, 250);  // outputs are not clamped
  EXPECT_EQ(1, runtime.count("post 0 " + value_text('s', PARAM_OUT_POSITION, 250)));
  port_event(LV2_PORT_MIDI_PEDAL, 1);  // the MIDI pedal's port, as the state after the parameters
  EXPECT_EQ(1, runtime.count("post 0 " + value_text('s', EDITOR_STATUS_MIDI_PEDAL, 1)));
  const int32_t posts = runtime.count("post 0 s ");
  for (uint32_t port : {0u, 1u, 2u, 40u}) port_event(port, 1);
  EXPECT_EQ(posts, runtime.count("post 0 s "));
}

// Page gesture, host, plug-in, audio, output ports, port_event, page.
TEST_F(EditorUi, AGestureChangesTheSoundAndTheMetersComeBack) {
  ASSERT_TRUE(open(true, true));
  const LV2_Descriptor* (*plugin_entry)(uint32_t) = nullptr;
  ASSERT_TRUE(find(binary, "lv2_descriptor", &plugin_entry));
  const LV2_Descriptor* d = plugin_entry(0);
  LV2_Feature f_map = {LV2_URID__map, &urids.map};
  const LV2_Feature* features[] = {&f_map, nullptr};
  // The plug-in and the UI share no handle or feature that links them; values pass between them
  // only through this test.
  LV2_Handle plugin = d->instantiate(d, 48000, (bundle + "\\").c_str(), features);
  ASSERT_NE(plugin, nullptr);
  float controls[LV2_PORT_COUNT] = {};
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) controls[LV2_PORT_FIRST_INPUT + p] = lv2_port_rows[p].def;
  // The table's default for this row is the bypass value, while the port holds its inverse, so the
  // loop's value is replaced.
  controls[LV2_PORT_ENABLED] = 1;
  std::vector<float> in(4096), out(4096), before, after;
  // A repeating ramp of 97 samples from -1 to about 0.98.
  for (size_t i = 0; i < in.size(); ++i) in[i] = (i % 97) / 48.5f - 1.0f;
  d->connect_port(plugin, LV2_PORT_AUDIO_IN, in.data());
  d->connect_port(plugin, LV2_PORT_AUDIO_OUT, out.data());
  // The events port, number 2, stays unconnected, which its connectionOptional property permits.
  for (uint32_t port = LV2_PORT_FIRST_INPUT; port < LV2_PORT_COUNT; ++port) d->connect_port(plugin, port, &controls[port]);
  d->activate(plugin);
  // The host's cycle: run, then tell the UI every output port.
  auto cycle = [&](std::vector<float>* audio) {
    // Four blocks of 4096 samples, about a third of a second at 48 kHz.
    for (int i = 0; i < 4; ++i) {
      d->run(plugin, 4096);
      audio->insert(audio->end(), out.begin(), out.end());
      for (uint32_t port = LV2_PORT_FIRST_OUTPUT; port < LV2_PORT_COUNT; ++port) port_event(port, controls[port]);
    }
  };
  cycle(&before);
  ASSERT_TRUE(runtime.send(0, value_text('b', PARAM_POSITION, 90)));
  ASSERT_TRUE(runtime.send(0, value_text('e', PARAM_POSITION, 90)));
  // The host applies what the UI wrote to the plug-in's control port.
  controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION] = heard.controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION];
  EXPECT_EQ(90.0f, controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION]);
  cycle(&after);
  EXPECT_NE(before, after);
  // The modulated position output reached the page, at the new position.
  EXPECT_NEAR(90.0f, last_posted(runtime.log(), 0, PARAM_OUT_POSITION), 0.5f) << runtime.log();
  d->cleanup(plugin);
}

// Not a fixture test, because the fixture's SetUp insists on loading the browser runtime.
TEST(EditorUiWithoutLoader, InstantiateFailsCleanly) {
  const std::string bare = windows_path(YAWPA_BARE_BUNDLE);
  HMODULE binary = LoadLibraryA((bare + "\\korvo-yawpa.dll").c_str());
  ASSERT_NE(binary, nullptr);
  const LV2UI_Descriptor* (*entry)(uint32_t) = nullptr;
  ASSERT_TRUE(find(binary, "lv2ui_descriptor", &entry));
  const LV2UI_Descriptor* d = entry(0);
  // Starts as a non-null dummy, so the null seen afterwards can only come from instantiate itself.
  LV2UI_Widget widget = reinterpret_cast<LV2UI_Widget>(1);
  const LV2_Feature* features[] = {nullptr};
  EXPECT_EQ(nullptr, d->instantiate(d, YAWPA_LV2_URI, (bare + "\\").c_str(), heard_write, nullptr, &widget, features));
  EXPECT_EQ(nullptr, widget);
  FreeLibrary(binary);
}

}  // namespace

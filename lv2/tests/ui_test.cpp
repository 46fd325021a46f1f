// The LV2 UI against a recording editor (recording_editor.h) whose window lives on a thread of its
// own: instantiate with and without the host's parent, touch and log features, the page's
// gestures as the host's write and touch functions see them, and port_event values as the
// page is shown them. lv2_ui.cpp is linked in; this test plays the host.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <lv2/log/log.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "recording_editor.h"
#include "editor/editor_status.h"
#include "lv2/lv2_ports.h"
#include "lv2/lv2_ui.h"
#include "yawpa_settings.h"

namespace {

// Checks what passes between an LV2 host and the editor page, in both directions. The fixture
// opens the UI with a chosen set of features, and its write, touch and log callbacks add text
// lines to a HostRecord. Page changes go in through the lv2_ui_param functions and are read back
// from that record; host values go in through port_event and are read back from the editor's shown
// list. The recording editor's control record is global, so it is reset before each test.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// What the host heard, in order: "touch 4 1", "write 4 42", ...
struct HostRecord {
  std::vector<std::string> calls;
  std::vector<std::string> log;
};

// Reads the buffer as a float whatever size and format say, and prints both so that a test can
// check them.
void record_write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  char line[96];
  snprintf(line, sizeof line, "write %u %g (%u bytes, format %u)", port, static_cast<double>(*static_cast<const float*>(buffer)),
           size, format);
  static_cast<HostRecord*>(controller)->calls.push_back(line);
}

// Adds to the same list as record_write, so a test can compare the order of touches and writes.
void record_touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
  static_cast<HostRecord*>(handle)->calls.push_back("touch " + std::to_string(port) + (grabbed ? " on" : " off"));
}

// Keeps up to 255 characters of a message, drops its level and returns 0, not the length.
int record_vprintf(LV2_Log_Handle handle, LV2_URID, const char* format, va_list args) {
  char text[256];
  vsnprintf(text, sizeof text, format, args);
  static_cast<HostRecord*>(handle)->log.push_back(text);
  return 0;
}
int record_printf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = record_vprintf(handle, type, format, args);
  va_end(args);
  return n;
}

// The id is the URI's length, which needs no table, hence the null handle in the fixture. URIs of
// equal length share an id, so a test cannot tell them apart by it.
LV2_URID map_uri(LV2_URID_Map_Handle, const char* uri) { return static_cast<LV2_URID>(std::string(uri).size()); }

// Bits to combine: OFFER_ALL & ~OFFER_MAP is 15 - 4 = 11, which is parent, touch and log.
enum Offer : uint32_t { OFFER_PARENT = 1, OFFER_TOUCH = 2, OFFER_MAP = 4, OFFER_LOG = 8, OFFER_ALL = 15 };

// The UI is handed pointers to touch, map and log, and two of these point on to host, so they are
// members that last until TearDown has closed the UI.
struct UiTest : ::testing::Test {
  HostRecord host;
  LV2UI_Touch touch = {&host, record_touch};
  LV2_URID_Map map = {nullptr, map_uri};
  LV2_Log_Log log = {&host, record_printf, record_vprintf};
  HWND parent = nullptr;
  LV2UI_Handle ui = nullptr;
  LV2UI_Widget widget = nullptr;

  void SetUp() override {
    recording_editor = RecordingEditorControl{};
    parent = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 900, 800, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(parent, nullptr) << "no window: is there a display?";
  }
  void TearDown() override {
    // The UI is closed before the window that may be its parent. A test that calls cleanup itself
    // must set ui to null, or it would run twice.
    if (ui) lv2_ui_descriptor.cleanup(ui);
    DestroyWindow(parent);
    EXPECT_EQ(recording_editor.created, recording_editor.destroyed) << "an editor was left open";
  }
  // Keeps the handle in ui for TearDown to close, so a test should open one UI at a time. The
  // LV2_Feature structs and their list end with this call; only the data they point to lives on.
  LV2UI_Handle open(uint32_t offer, const char* bundle = "C:\\plug\\korvo-yawpa.lv2\\") {
    LV2_Feature f_parent = {LV2_UI__parent, parent};
    LV2_Feature f_touch = {LV2_UI__touch, &touch};
    LV2_Feature f_map = {LV2_URID__map, &map};
    LV2_Feature f_log = {LV2_LOG__log, &log};
    std::vector<const LV2_Feature*> features;
    if (offer & OFFER_PARENT) features.push_back(&f_parent);
    if (offer & OFFER_TOUCH) features.push_back(&f_touch);
    if (offer & OFFER_MAP) features.push_back(&f_map);
    if (offer & OFFER_LOG) features.push_back(&f_log);
    features.push_back(nullptr);
    // A non-null marker, so that a test can see a failed instantiate set the widget to null.
    widget = reinterpret_cast<LV2UI_Widget>(1);
    ui = lv2_ui_descriptor.instantiate(&lv2_ui_descriptor, YAWPA_LV2_URI, bundle, record_write, &host, &widget,
                                       features.data());
    return ui;
  }
  // The defaults describe a plain float, format 0 and 4 bytes; other values make an event that the
  // UI has to ignore.
  void port_event(uint32_t port, float x, uint32_t format = 0, uint32_t size = 4) {
    lv2_ui_descriptor.port_event(ui, port, size, format, &x);
  }
  Editor* editor() { return recording_editor.last; }
};

TEST_F(UiTest, TheDescriptorIsTheEditorWithTheIdleInterface) {
  EXPECT_STREQ(YAWPA_LV2_URI "#ui", lv2_ui_descriptor.URI);
  const auto* idle = static_cast<const LV2UI_Idle_Interface*>(lv2_ui_descriptor.extension_data(LV2_UI__idleInterface));
  ASSERT_NE(idle, nullptr);
  // An extension that is not offered and a null URI both have to give null.
  EXPECT_EQ(nullptr, lv2_ui_descriptor.extension_data(LV2_UI__resize));
  EXPECT_EQ(nullptr, lv2_ui_descriptor.extension_data(nullptr));
  ASSERT_NE(nullptr, open(OFFER_ALL));
  EXPECT_EQ(0, idle->idle(ui));  // never asks the host to close it
  EXPECT_EQ(0, idle->idle(ui));
  EXPECT_EQ(2, editor()->idle_calls);
}

// The page's "p " requests reach the same user preset store as the VST3 view's, which saves
// states as LV2's here. A list only reads the user's folder, so the test changes none.
TEST_F(UiTest, TheEditorsPresetRequestsGoToTheUserStore) {
  ASSERT_NE(nullptr, open(OFFER_ALL));
  Editor* e = editor();
  ASSERT_NE(e->handler.preset_handler, nullptr);
  ASSERT_NE(e->handler.user_data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(e->handler.user_data), "lv2");
  e->handler.preset_handler(e, e->handler.user_data, "list");
  e->handler.preset_handler(e, e->handler.user_data, "rename {\"id\": \"C:\\\\x.vstpreset\", \"name\": \"y\"}");
  ASSERT_EQ(e->presets_sent.size(), 2u);
  EXPECT_EQ(e->presets_sent[0].rfind("list {\"presets\": [", 0), 0u) << e->presets_sent[0];
  EXPECT_EQ(e->presets_sent[1], "error {\"request\": \"rename\", \"reason\": \"invalid id\"}");
}

TEST_F(UiTest, WithAParentTheEditorIsItsChildAndTheWidgetIsItsWindow) {
  ASSERT_NE(nullptr, open(OFFER_ALL));
  EXPECT_EQ(1, editor()->is_child);
  EXPECT_EQ(parent, editor()->parent);
  EXPECT_EQ(static_cast<void*>(editor()->web_window), widget);
  // Both folders are the bundle, without the trailing separator hosts give.
  EXPECT_EQ("C:\\plug\\korvo-yawpa.lv2", editor()->loader_dir);
  EXPECT_EQ("C:\\plug\\korvo-yawpa.lv2", editor()->resources_dir);
  // The UI pushes nothing of its own: only port_event fills the page.
  EXPECT_TRUE(editor()->shown.empty());
  // Every feature was offered, so there is nothing to report as missing.
  EXPECT_TRUE(host.log.empty());
  lv2_ui_descriptor.cleanup(ui);
  ui = nullptr;
  EXPECT_EQ(1, recording_editor.destroyed);
}

TEST_F(UiTest, WithoutAParentTheEditorIsAWindowOfItsOwn) {
  // The forward slashes show that either kind of trailing separator is removed.
  ASSERT_NE(nullptr, open(OFFER_ALL & ~OFFER_PARENT, "/plug/korvo-yawpa.lv2/"));
  EXPECT_EQ(0, editor()->is_child);
  EXPECT_EQ(nullptr, editor()->parent);
  EXPECT_EQ(static_cast<void*>(editor()->web_window), widget);
  EXPECT_EQ("/plug/korvo-yawpa.lv2", editor()->resources_dir);
}

TEST_F(UiTest, AnEditorThatCannotOpenLeavesNoUiAndNoWidget) {
  recording_editor.fail_create = true;
  EXPECT_EQ(nullptr, open(OFFER_ALL));
  EXPECT_EQ(nullptr, widget);
  // A null bundle path and a null feature list must end in a null handle too. The result is not
  // kept, as there should be nothing to clean up.
  EXPECT_EQ(nullptr, lv2_ui_descriptor.instantiate(&lv2_ui_descriptor, YAWPA_LV2_URI, nullptr, record_write, &host,
                                                   &widget, nullptr));
}

TEST_F(UiTest, WithoutAMapTheLogSaysSoAndTheUiStillWorks) {
  ASSERT_NE(nullptr, open(OFFER_ALL & ~OFFER_MAP));
  ASSERT_EQ(1u, host.log.size());
  EXPECT_EQ("Missing feature <" LV2_URID__map ">\n", host.log[0]);
  lv2_ui_param_begin(ui, PARAM_MIX, 5);
  // Beginning a gesture makes two calls: the touch, then the write of 5.
  EXPECT_EQ(2u, host.calls.size());
}

TEST_F(UiTest, AGestureIsTouchedWrittenStepByStepAndReleased) {
  ASSERT_NE(nullptr, open(OFFER_ALL));
  // Three values give five calls: touch on, one write for each value, touch off. The release does
  // not write 42 again.
  recording_editor_gesture(editor(), PARAM_MIX, {10, 30, 42});
  const std::vector<std::string> expected = {"touch 4 on", "write 4 10 (4 bytes, format 0)", "write 4 30 (4 bytes, format 0)",
                                             "write 4 42 (4 bytes, format 0)", "touch 4 off"};
  EXPECT_EQ(expected, host.calls);
}

TEST_F(UiTest, WithoutTouchTheHostGetsOnlyWrites) {
  ASSERT_NE(nullptr, open(OFFER_ALL & ~OFFER_TOUCH));
  recording_editor_gesture(editor(), PARAM_MIX, {10, 42});
  const std::vector<std::string> expected = {"write 4 10 (4 bytes, format 0)", "write 4 42 (4 bytes, format 0)"};
  EXPECT_EQ(expected, host.calls);
}

TEST_F(UiTest, PageValuesBecomePortValues) {
  ASSERT_NE(nullptr, open(OFFER_ALL & ~OFFER_TOUCH));
  struct Case {
    uint32_t index;
    float page;
    const char* written;  // null: nothing is written
  } cases[] = {
      {PARAM_BYPASS, 1, "write 34 0 (4 bytes, format 0)"},  // bypassed: the enabled port is off
      {PARAM_BYPASS, 0, "write 34 1 (4 bytes, format 0)"},
      {PARAM_MIX, 250, "write 4 100 (4 bytes, format 0)"},
      {PARAM_LFO_SYNC_RATE, -3, "write 28 1 (4 bytes, format 0)"},
      {PARAM_LFO_SYNC_RATE, 2.5f, "write 28 3 (4 bytes, format 0)"},
      {PARAM_LFO_ON, 0.3f, "write 21 1 (4 bytes, format 0)"},
      {PARAM_LFO_ON, 0, "write 21 0 (4 bytes, format 0)"},
      {PARAM_POSITION, kNaN, nullptr},
      {PARAM_POSITION, kInf, nullptr},
      {PARAM_POSITION, -kInf, nullptr},
      {PARAM_OUT_POSITION, 10, nullptr},  // outputs are the plug-in's, not the page's
      {EDITOR_STATUS_MIDI_PEDAL, 1, nullptr},  // and so is its state: port 39 is an output
      {0xFFFFFFFFu, 10, nullptr},
  };
  for (const Case& c : cases) {
    host.calls.clear();
    lv2_ui_param_set(ui, c.index, c.page);
    if (c.written) {
      ASSERT_EQ(1u, host.calls.size()) << c.index << " " << c.page;
      EXPECT_EQ(c.written, host.calls[0]);
    } else {
      EXPECT_TRUE(host.calls.empty()) << c.index << " " << c.page;
    }
  }
}

TEST_F(UiTest, PortValuesAreShownAsEngineValuesAndOutputsUnchanged) {
  ASSERT_NE(nullptr, open(OFFER_ALL));
  struct Case {
    uint32_t port;
    float x;
    uint32_t format, size;
    bool shown;
    uint64_t index;
    float value;
  } cases[] = {
      {34, 0, 0, 4, true, PARAM_BYPASS, 1},  // enabled off: bypass on
      {34, 1, 0, 4, true, PARAM_BYPASS, 0},
      {4, 250, 0, 4, true, PARAM_MIX, 100},
      {28, 2.5f, 0, 4, true, PARAM_LFO_SYNC_RATE, 3},
      {36, 0.25f, 0, 4, true, PARAM_OUT_LFO_PHASE, 0.25f},
      {36, 0.25f, 0, 4, false, 0, 0},  // an output sent again unchanged: shown already
      {36, 0.5f, 0, 4, true, PARAM_OUT_LFO_PHASE, 0.5f},
      {34, 1, 0, 4, true, PARAM_BYPASS, 0},  // an input sent again is shown again
      {35, 250, 0, 4, true, PARAM_OUT_POSITION, 250},  // outputs are not clamped
      {38, -7, 0, 4, true, PARAM_OUT_ENV, -7},
      {0, 1, 0, 4, false, 0, 0},
      {1, 1, 0, 4, false, 0, 0},
      {2, 1, 0, 4, false, 0, 0},
      {39, 1, 0, 4, true, EDITOR_STATUS_MIDI_PEDAL, 1},  // the MIDI pedal's port: the editor's state
      {39, 0.7f, 0, 4, false, 0, 0},                      // on either way: shown already
      {39, 0, 0, 4, true, EDITOR_STATUS_MIDI_PEDAL, 0},
      {39, -1, 0, 4, false, 0, 0},
      {40, 1, 0, 4, false, 0, 0},
      {4, kNaN, 0, 4, false, 0, 0},
      {36, kInf, 0, 4, false, 0, 0},
      {4, 5, 1, 4, false, 0, 0},  // not a float: another protocol
      {4, 5, 0, 2, false, 0, 0},  // shorter than a float
  };
  for (const Case& c : cases) {
    editor()->shown.clear();
    port_event(c.port, c.x, c.format, c.size);
    if (c.shown) {
      ASSERT_EQ(1u, editor()->shown.size()) << "port " << c.port;
      EXPECT_EQ(c.index, editor()->shown[0].first) << "port " << c.port;
      EXPECT_EQ(c.value, editor()->shown[0].second) << "port " << c.port;
    } else {
      EXPECT_TRUE(editor()->shown.empty()) << "port " << c.port << " " << c.x;
    }
  }
  lv2_ui_descriptor.port_event(ui, 4, 4, 0, nullptr);
  EXPECT_TRUE(editor()->shown.empty());
}

TEST_F(UiTest, ALaterDuplicateFeatureWins) {
  // The second touch feature reports to a record of its own, while writes still go to host, so the
  // two can be told apart.
  HostRecord other;
  LV2UI_Touch second = {&other, record_touch};
  LV2_Feature f_touch = {LV2_UI__touch, &touch};
  LV2_Feature f_second = {LV2_UI__touch, &second};
  LV2_Feature f_map = {LV2_URID__map, &map};
  const LV2_Feature* features[] = {&f_touch, &f_map, &f_second, nullptr};
  ui = lv2_ui_descriptor.instantiate(&lv2_ui_descriptor, YAWPA_LV2_URI, "C:\\b\\", record_write, &host, &widget,
                                     features);
  ASSERT_NE(ui, nullptr);
  lv2_ui_param_begin(ui, PARAM_MIX, 1);
  ASSERT_EQ(1u, other.calls.size());
  EXPECT_EQ("touch 4 on", other.calls[0]);
  ASSERT_EQ(1u, host.calls.size());  // the write only
}

}  // namespace

// The gui extension's answers that need no window: which window systems it embeds into, the
// life of a gui record, its sizes and scales (hostile ones included), and what happens
// without the host's timers. The built .clap, loaded as hosts load it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "editor/editor.h"
#include "gui_host.h"

namespace {

#if defined(_WIN32)
constexpr const char* kOurs = CLAP_WINDOW_API_WIN32;
constexpr const char* kOther = CLAP_WINDOW_API_X11;
#else
constexpr const char* kOurs = CLAP_WINDOW_API_X11;
constexpr const char* kOther = CLAP_WINDOW_API_WIN32;
#endif

struct Gui : ::testing::Test {
  GuiHost h;
  void SetUp() override { gui_host_init(&h); }
  void TearDown() override {
    gui_host_destroy_plugin(&h);
    EXPECT_TRUE(h.timers.empty());
    EXPECT_TRUE(h.fds.empty());
    EXPECT_EQ(0, h.bad_unregisters);
  }
  void create_plugin() { ASSERT_TRUE(gui_host_create_plugin(&h)); }
  bool create() { return h.gui->create(h.plugin, kOurs, false); }
  std::pair<uint32_t, uint32_t> size() {
    uint32_t w = 0, hh = 0;
    EXPECT_TRUE(h.gui->get_size(h.plugin, &w, &hh));
    return {w, hh};
  }
};

TEST_F(Gui, EmbedsIntoThisPlatformsWindowsOnly) {
  create_plugin();
  const struct {
    const char* api;
    bool floating, supported;
  } cases[] = {
      {kOurs, false, true},         {kOurs, true, false},
      {kOther, false, false},       {CLAP_WINDOW_API_COCOA, false, false},
      {CLAP_WINDOW_API_WAYLAND, false, false}, {CLAP_WINDOW_API_WAYLAND, true, false},
      {"X11", false, false},        {"", false, false},
      {nullptr, false, false},
  };
  for (const auto& k : cases) {
    const char* name = k.api ? k.api : "(null)";
    EXPECT_EQ(k.supported, h.gui->is_api_supported(h.plugin, k.api, k.floating)) << name << " " << k.floating;
    // create answers as is_api_supported does, and a refused one leaves nothing to destroy.
    EXPECT_EQ(k.supported, h.gui->create(h.plugin, k.api, k.floating)) << name << " " << k.floating;
    if (k.supported) h.gui->destroy(h.plugin);
  }
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(h.gui->get_preferred_api(h.plugin, &api, &floating));
  EXPECT_STREQ(kOurs, api);
  EXPECT_FALSE(floating);
  EXPECT_FALSE(h.gui->get_preferred_api(h.plugin, nullptr, &floating));
  EXPECT_FALSE(h.gui->get_preferred_api(h.plugin, &api, nullptr));
}

// Before create (and after destroy) every slot that needs a gui refuses; one gui at a time;
// destroy twice is harmless; a destroyed gui can be created again.
TEST_F(Gui, CreateDestroyCyclesAndSlotsWithoutAGui) {
  create_plugin();
  for (int cycle = 0; cycle < 2; ++cycle) {
    uint32_t w = 1, hh = 1;
    clap_gui_resize_hints hints{};
    EXPECT_FALSE(h.gui->get_size(h.plugin, &w, &hh));
    EXPECT_FALSE(h.gui->set_size(h.plugin, 800, 600));
    EXPECT_FALSE(h.gui->adjust_size(h.plugin, &w, &hh));
    EXPECT_FALSE(h.gui->set_scale(h.plugin, 1.5));
    EXPECT_FALSE(h.gui->can_resize(h.plugin));
    EXPECT_FALSE(h.gui->get_resize_hints(h.plugin, &hints));
    EXPECT_FALSE(h.gui->show(h.plugin));
    EXPECT_FALSE(h.gui->hide(h.plugin));
    EXPECT_EQ(1u, w);
    ASSERT_TRUE(create());
    EXPECT_FALSE(create()) << "a second gui";
    EXPECT_TRUE(h.gui->can_resize(h.plugin));
    ASSERT_TRUE(h.gui->get_resize_hints(h.plugin, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically);
    EXPECT_FALSE(hints.preserve_aspect_ratio);
    EXPECT_FALSE(h.gui->get_resize_hints(h.plugin, nullptr));
    // Floating only, which this editor is not.
    clap_window w32{kOurs, {}};
    EXPECT_FALSE(h.gui->set_transient(h.plugin, &w32));
    h.gui->suggest_title(h.plugin, "title");
    h.gui->destroy(h.plugin);
    h.gui->destroy(h.plugin);
  }
  EXPECT_TRUE(h.timers.empty()) << "no editor was opened: no timer should have started";
}

// A parent the host cannot mean is refused before anything starts, and the gui stays usable.
TEST_F(Gui, SetParentRefusesWindowsItCannotEmbedInto) {
  create_plugin();
  ASSERT_TRUE(create());
  clap_window null_handle{kOurs, {}};
  null_handle.ptr = nullptr;
  clap_window other{kOther, {}};
  other.ptr = reinterpret_cast<void*>(uintptr_t{0x1234});
  clap_window no_api{nullptr, {}};
  no_api.ptr = reinterpret_cast<void*>(uintptr_t{0x1234});
  const clap_window* const windows[] = {nullptr, &null_handle, &other, &no_api};
  for (const clap_window* w : windows) {
    EXPECT_FALSE(h.gui->set_parent(h.plugin, w));
  }
  EXPECT_TRUE(h.timers.empty());
  EXPECT_EQ((std::pair<uint32_t, uint32_t>{700, 677}), size());
}

// The scale makes device pixels of the page's CSS pixels; a scale that is no screen's is
// refused and changes nothing. Before the editor opens, the size it will open at follows.
TEST_F(Gui, ScalesBetweenHalfAndFourTimesAndRefusesTheRest) {
  create_plugin();
  ASSERT_TRUE(create());
  EXPECT_EQ((std::pair<uint32_t, uint32_t>{700, 677}), size());
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double scale;
    bool accepted;
    uint32_t width, height;  // the size afterwards
  } cases[] = {
      {1.5, true, 1050, 1016},  {2.0, true, 1400, 1354}, {0.0, false, 1400, 1354},
      {-1.0, false, 1400, 1354}, {0.49, false, 1400, 1354}, {4.01, false, 1400, 1354},
      {nan, false, 1400, 1354}, {inf, false, 1400, 1354},  {-inf, false, 1400, 1354},
      {1e300, false, 1400, 1354}, {0.5, true, 350, 339},  {4.0, true, 2800, 2708},
      {1.0, true, 700, 677},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.accepted, h.gui->set_scale(h.plugin, k.scale)) << k.scale;
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{k.width, k.height}), size()) << k.scale;
  }
  // A size the host set follows the scale by the ratio.
  ASSERT_TRUE(h.gui->set_size(h.plugin, 800, 600));
  ASSERT_TRUE(h.gui->set_scale(h.plugin, 2.0));
  EXPECT_EQ((std::pair<uint32_t, uint32_t>{1600, 1200}), size());
}

// adjust_size gives the nearest size the page supports, from 500 by 480 CSS pixels (at the
// scale) to the editor's largest side; set_size takes any size the editor takes and refuses
// the rest, changing nothing.
TEST_F(Gui, AdjustsSizesIntoThePagesRangeAndRefusesSizesTheEditorCannotTake) {
  create_plugin();
  ASSERT_TRUE(create());
  constexpr uint32_t kMax = EDITOR_MAX_SIDE;
  const struct {
    double scale;
    uint32_t w, h, adjusted_w, adjusted_h;
  } adjust[] = {
      {1, 700, 677, 700, 677},     {1, 500, 480, 500, 480},   {1, 400, 300, 500, 480},
      {1, 0, 0, 500, 480},         {1, 499, 2000, 500, 2000}, {1, 2000, 479, 2000, 480},
      {1, UINT32_MAX, 600, kMax, 600}, {1, kMax + 1, kMax, kMax, kMax}, {1, 0x80000000u, UINT32_MAX, kMax, kMax},
      {2, 700, 677, 1000, 960},    {1.5, 0, 0, 750, 720},     {4, 1, 1, 2000, 1920},
  };
  for (const auto& k : adjust) {
    ASSERT_TRUE(h.gui->set_scale(h.plugin, k.scale));
    uint32_t w = k.w, hh = k.h;
    ASSERT_TRUE(h.gui->adjust_size(h.plugin, &w, &hh));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{k.adjusted_w, k.adjusted_h}), (std::pair<uint32_t, uint32_t>{w, hh}))
        << k.scale << ": " << k.w << " by " << k.h;
  }
  uint32_t w = 1;
  EXPECT_FALSE(h.gui->adjust_size(h.plugin, &w, nullptr));
  EXPECT_FALSE(h.gui->adjust_size(h.plugin, nullptr, &w));
  EXPECT_FALSE(h.gui->get_size(h.plugin, nullptr, &w));

  ASSERT_TRUE(h.gui->set_scale(h.plugin, 1.0));
  ASSERT_TRUE(h.gui->set_size(h.plugin, 900, 800));
  const std::pair<uint32_t, uint32_t> refused[] = {{0, 600}, {600, 0}, {kMax + 1, 600}, {600, kMax + 1},
                                                    {UINT32_MAX, UINT32_MAX}, {0x80000000u, 600}};
  for (const auto& k : refused) {
    EXPECT_FALSE(h.gui->set_size(h.plugin, k.first, k.second)) << k.first << " by " << k.second;
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{900, 800}), size());
  }
  EXPECT_TRUE(h.gui->set_size(h.plugin, kMax, 1));
  EXPECT_EQ((std::pair<uint32_t, uint32_t>{kMax, 1}), size());
}

// A plug-in destroyed with its gui still created frees it.
TEST_F(Gui, DestroyingThePluginFreesACreatedGui) {
  create_plugin();
  ASSERT_TRUE(create());
  ASSERT_TRUE(h.gui->set_size(h.plugin, 800, 600));
}

#if defined(_WIN32)
// Windows has its own timers: a host without timer-support gets an editor all the same.
TEST_F(Gui, WithoutTheHostsTimersCreateStillWorks) {
  h.offer_timers = false;
  create_plugin();
  EXPECT_TRUE(create());
}
#else
// Without a main-thread hook of the host's the page's gestures could never reach it: no gui.
TEST_F(Gui, WithoutTheHostsTimersThereIsNoGui) {
  h.offer_timers = false;
  create_plugin();
  EXPECT_FALSE(create());
  EXPECT_FALSE(h.gui->show(h.plugin));
}
#endif

}  // namespace

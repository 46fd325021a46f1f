// The LV2 UI on Linux as a host loads it: the bundle's binary opened with dlopen and its
// lv2ui_descriptor called by us (no lilv, no suil), with ui:parent (a plain X11 window of our
// own connection), ui:touch, ui:resize, ui:idleInterface and a URID map; the host's loop calls
// the UI's idle function on this thread, the host's UI thread. Real pointer input (xdotool)
// drags the page's pedal; screenshots show the page, its size and the port values the host
// sends it. Runs on an X server of its own.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include "lv2/lv2_ports.h"
#include "test_host.h"
#include "x11_host.h"

namespace {

// ---- What the host hears: writes, touches and resize requests, and on which thread ----

struct Heard {
  char kind;  // 'w' write, 't' touch grabbed, 'r' touch released
  uint32_t port;
  float value;
  bool on_ui_thread;
};

struct Host {
  std::thread::id ui = std::this_thread::get_id();
  std::vector<Heard> heard;
  std::vector<std::pair<int, int>> sizes;  // what the UI told the resize feature
};

void host_write(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
  Host* h = static_cast<Host*>(controller);
  float v = 0;
  if (size == sizeof v && format == 0) memcpy(&v, buffer, sizeof v);
  h->heard.push_back({'w', port, v, std::this_thread::get_id() == h->ui});
}
void host_touch(LV2UI_Feature_Handle handle, uint32_t port, bool grabbed) {
  Host* h = static_cast<Host*>(handle);
  h->heard.push_back({grabbed ? 't' : 'r', port, 0, std::this_thread::get_id() == h->ui});
}
int host_resize(LV2UI_Feature_Handle handle, int width, int height) {
  static_cast<Host*>(handle)->sizes.emplace_back(width, height);
  return 0;
}

constexpr int kWidth = 700, kHeight = 677;
constexpr int kPedalX = 60, kPedalY = 200;
constexpr int kPedalArea[4] = {30, 80, 60, 225};
constexpr uint32_t kPositionPort = LV2_PORT_FIRST_INPUT + PARAM_POSITION;

int changed_at_pedal(const X11Shot& a, const X11Shot& b) {
  return x11_shot_count_changed(a, b, kPedalArea[0], kPedalArea[1], kPedalArea[2], kPedalArea[3]);
}

// The MIDI pedal's light, under the pedal's value and readout, above "Toe".
constexpr int kLightArea[4] = {30, 110, 60, 24};

int changed_at_light(const X11Shot& a, const X11Shot& b) {
  return x11_shot_count_changed(a, b, kLightArea[0], kLightArea[1], kLightArea[2], kLightArea[3]);
}

struct Ui {
  LV2UI_Handle handle = nullptr;
  Window widget = 0;
};

struct X11Ui : ::testing::Test {
  void* library = nullptr;
  const LV2UI_Descriptor* descriptor = nullptr;
  X11Host x = {};
  Host host;
  UridTable urids;
  int descriptors_before = 0, threads_before = 0;

  void SetUp() override {
    ASSERT_TRUE(x11_host_open(&x)) << "no X server: run through x11_run.sh";
    library = dlopen(YAWPA_LV2_BUNDLE_DIR "/" YAWPA_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<const LV2UI_Descriptor* (*)(uint32_t)>(dlsym(library, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    descriptor = entry(0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(nullptr, entry(1));
    urid_table_init(&urids);
    descriptors_before = census_descriptors();
    threads_before = census_threads();
  }
  void TearDown() override {
    if (library) dlclose(library);
    EXPECT_TRUE(census_children().empty()) << census_children().front().name;
    EXPECT_EQ(descriptors_before, census_descriptors());
    EXPECT_EQ(threads_before, census_threads());
    x11_host_close(&x);
  }

  const LV2UI_Idle_Interface* idle() {
    return static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
  }
  // The host loop: idle every 30 ms, as hosts do, and the X connection's events.
  template <typename Pred>
  bool serve_until(const std::vector<Ui*>& uis, Pred done, int64_t ms) {
    const int64_t until = x11_host_now_ms() + ms;
    const LV2UI_Idle_Interface* i = idle();
    while (!done()) {
      if (x11_host_now_ms() >= until) return false;
      for (Ui* u : uis) EXPECT_EQ(0, i->idle(u->handle));
      x11_host_pump(&x);
      usleep(30000);
    }
    return true;
  }
  void serve(const std::vector<Ui*>& uis, int64_t ms) {
    serve_until(uis, [] { return false; }, ms);
  }
  // The page shows in the rectangle (0, 0, width, height) of the parent.
  bool page_fills(Window parent, int width, int height) {
    X11Shot s;
    return x11_host_shot(&x, parent, &s) && x11_shot_shows_page(s, width, height);
  }
  X11Shot shot(Window w) {
    X11Shot s;
    EXPECT_TRUE(x11_host_shot(&x, w, &s));
    return s;
  }
  void save(const X11Shot& s, const char* name) {
    x11_shot_write_ppm(s, std::string(::testing::TempDir()) + "/lv2_" + name + ".ppm");
  }

  // options: the host's option list (key 0 ends it), or null for a host that offers none.
  LV2UI_Handle instantiate(Window parent, const char* bundle, LV2UI_Widget* widget,
                           const LV2_Options_Option* options = nullptr) {
    const LV2UI_Touch touch = {&host, host_touch};
    const LV2UI_Resize resize = {&host, host_resize};
    const LV2_Feature f_parent = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature f_touch = {LV2_UI__touch, const_cast<LV2UI_Touch*>(&touch)};
    const LV2_Feature f_resize = {LV2_UI__resize, const_cast<LV2UI_Resize*>(&resize)};
    const LV2_Feature f_idle = {LV2_UI__idleInterface, nullptr};
    const LV2_Feature f_map = {LV2_URID__map, &urids.map};
    const LV2_Feature f_options = {LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
    const LV2_Feature* features[] = {&f_parent, &f_touch, &f_resize, &f_idle, &f_map, options ? &f_options : nullptr,
                                     nullptr};
    return descriptor->instantiate(descriptor, YAWPA_LV2_URI, bundle, host_write, &host, widget, features);
  }
  // Instantiates the UI into parent, told width by height; the page then draws there.
  Ui open(Window parent, const LV2_Options_Option* options = nullptr, int width = kWidth, int height = kHeight) {
    Ui u;
    LV2UI_Widget widget = nullptr;
    host.sizes.clear();
    u.handle = instantiate(parent, YAWPA_LV2_BUNDLE_DIR "/", &widget, options);
    EXPECT_NE(u.handle, nullptr);
    if (!u.handle) return u;
    u.widget = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
    EXPECT_NE(0u, u.widget);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{width, height}}), host.sizes) << "the resize feature was not told";
    // Hosts report every control port's value at once, the inputs' defaults and the outputs.
    for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
      const float def = lv2_port_rows[p].def;
      port(u, LV2_PORT_FIRST_INPUT + p, p == PARAM_BYPASS ? 1.0f - def : def);
    }
    for (uint32_t p = LV2_PORT_FIRST_OUTPUT; p < LV2_PORT_COUNT; ++p) port(u, p, 0.0f);
    // A widget larger than its parent cannot be shot whole: the caller waits for its page.
    int pw = 0, ph = 0;
    const bool fits = x11_host_size(&x, parent, &pw, &ph) && width <= pw && height <= ph;
    EXPECT_TRUE(serve_until({&u}, [&] { return !fits || page_fills(parent, width, height); }, 30000)) << "no page";
    serve({&u}, 300);
    return u;
  }
  // The host's option list holding ui:scaleFactor as the atom type, size and value given.
  std::vector<LV2_Options_Option> scale_options(const void* value, uint32_t size, const char* type) {
    return {{LV2_OPTIONS_INSTANCE, 0, urid_of(&urids, LV2_UI__scaleFactor), size, urid_of(&urids, type), value},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  }
  void port(const Ui& u, uint32_t index, float value) { descriptor->port_event(u.handle, index, 4, 0, &value); }
  void close(Ui* u) {
    if (u->handle) descriptor->cleanup(u->handle);
    u->handle = nullptr;
  }
};

TEST_F(X11Ui, ThePageFillsTheParentAndFollowsTheHostsResize) {
  const Window parent = x11_host_parent(&x, 0, 0, 1000, 900);
  Ui u = open(parent);
  ASSERT_NE(u.handle, nullptr);
  // The widget is the parent's one child, of the UI's size.
  const std::vector<Window> kids = x11_host_children(&x, parent);
  ASSERT_EQ(1u, kids.size());
  EXPECT_EQ(u.widget, kids[0]);
  int w = 0, h = 0;
  ASSERT_TRUE(x11_host_size(&x, u.widget, &w, &h));
  EXPECT_EQ(kWidth, w);
  EXPECT_EQ(kHeight, h);
  X11Shot s = shot(parent);
  EXPECT_EQ(0, x11_shot_count_other(s, X11_HOST_BACKGROUND, kWidth + 5, 0, 1000 - kWidth - 5, 900));

  auto* resize = static_cast<const LV2UI_Resize*>(descriptor->extension_data(LV2_UI__resize));
  ASSERT_NE(resize, nullptr);
  EXPECT_EQ(0, resize->ui_resize(u.handle, 900, 800));
  EXPECT_TRUE(serve_until({&u}, [&] { return page_fills(parent, 900, 800); }, 30000)) << "the page did not grow";
  EXPECT_TRUE(x11_host_size(&x, u.widget, &w, &h));
  EXPECT_EQ(900, w);
  EXPECT_EQ(800, h);
  // Sizes the editor cannot take are refused and change nothing.
  for (auto [bw, bh] : {std::pair{0, 600}, std::pair{800, -1}, std::pair{1 << 30, 600}}) {
    EXPECT_NE(0, resize->ui_resize(u.handle, bw, bh)) << bw << "x" << bh;
  }
  serve({&u}, 200);
  EXPECT_TRUE(x11_host_size(&x, u.widget, &w, &h));
  EXPECT_EQ(900, w);
  // A size below the page's smallest gives the smallest, side by side.
  EXPECT_EQ(0, resize->ui_resize(u.handle, 300, 700));
  EXPECT_TRUE(serve_until({&u}, [&] { return x11_host_size(&x, u.widget, &w, &h) && w == 500 && h == 700; }, 30000))
      << w << "x" << h;
  close(&u);
  x11_host_destroy(&x, parent);
}

// A host at a scale of 2 gets the page's sizes in its device pixels: 1400 by 1354 at first,
// and no less than 1000 by 960, where the page fills the window.
TEST_F(X11Ui, AtAScaleOfTwoTheSizesDoubleAndThePageFillsThem) {
  const float two = 2.0f;
  const std::vector<LV2_Options_Option> options = scale_options(&two, sizeof two, LV2_ATOM__Float);
  // The screen is 1080 pixels high: the parent has the smallest size, the widget more at first.
  const Window parent = x11_host_parent(&x, 0, 0, 1000, 960);
  Ui u = open(parent, options.data(), 1400, 1354);
  ASSERT_NE(u.handle, nullptr);
  int w = 0, h = 0;
  ASSERT_TRUE(x11_host_size(&x, u.widget, &w, &h));
  EXPECT_EQ(1400, w);
  EXPECT_EQ(1354, h);
  auto* resize = static_cast<const LV2UI_Resize*>(descriptor->extension_data(LV2_UI__resize));
  EXPECT_EQ(0, resize->ui_resize(u.handle, 600, 400));
  EXPECT_TRUE(serve_until({&u}, [&] { return x11_host_size(&x, u.widget, &w, &h) && w == 1000 && h == 960; }, 30000))
      << w << "x" << h;
  EXPECT_TRUE(serve_until({&u}, [&] { return page_fills(parent, 1000, 960); }, 30000)) << "no page at 1000 by 960";
  serve({&u}, 500);
  const X11Shot twice = shot(parent);
  save(twice, "scale_2_at_1000x960");
  close(&u);
  x11_host_destroy(&x, parent);
  // The page keeps its CSS layout under the zoom: at 2 in 1000 by 960 it is the page at 1 in
  // 500 by 480, twice the size (a text twice too large, or a layout of the window's device
  // pixels, would differ all over; sharper edges differ a little).
  const Window small = x11_host_parent(&x, 0, 0, 500, 480);
  u = open(small, nullptr, kWidth, kHeight);
  resize->ui_resize(u.handle, 500, 480);
  EXPECT_TRUE(serve_until({&u}, [&] { return x11_host_size(&x, u.widget, &w, &h) && w == 500 && h == 480; }, 30000));
  serve({&u}, 500);
  const X11Shot once = shot(small);
  close(&u);
  x11_host_destroy(&x, small);
  ASSERT_EQ(twice.width, 1000);
  ASSERT_EQ(once.width, 500);
  double difference = 0;
  for (int y = 0; y < 480; ++y) {
    for (int xx = 0; xx < 500; ++xx) {
      for (int shift : {0, 8, 16}) {
        int sum = 0;
        for (int k = 0; k < 4; ++k) sum += (twice.at(2 * xx + (k & 1), 2 * y + (k >> 1)) >> shift) & 0xff;
        difference += std::abs(sum / 4 - int((once.at(xx, y) >> shift) & 0xff));
      }
    }
  }
  difference /= 500.0 * 480 * 3;
  // Measured: about 4.6 with the scale, 7.2 when the editor is not told it (the window's
  // sizes still double): the bound lies between.
  EXPECT_LT(difference, 6.0) << "the page at scale 2, halved, against the page at 1 (mean of 255)";
  // At 150 %, rounded up: 677 * 1.5 = 1015.5 gives 1016, so that the page has its 677 rows.
  const float one_and_a_half = 1.5f;
  const std::vector<LV2_Options_Option> more = scale_options(&one_and_a_half, sizeof one_and_a_half, LV2_ATOM__Float);
  const Window wider = x11_host_parent(&x, 0, 0, 1050, 1016);
  u = open(wider, more.data(), 1050, 1016);
  close(&u);
  x11_host_destroy(&x, wider);
}

// Scales that no screen has, and option values of another type or size, leave the page's own
// sizes: the host is told 700 by 677.
TEST_F(X11Ui, AScaleFactorThatIsNoFloatOrOutOfRangeIsIgnored) {
  const float big = 4.5f, small = 0.25f, nan = NAN, two = 2.0f;
  const double two_double = 2.0;
  const int32_t two_int = 0x40000000;  // the bits of 2.0f: read as a float, a scale of 2
  const struct {
    const void* value;
    uint32_t size;
    const char* type;
  } cases[] = {{&big, 4, LV2_ATOM__Float},         {&small, 4, LV2_ATOM__Float},  {&nan, 4, LV2_ATOM__Float},
               {&two_double, 8, LV2_ATOM__Double}, {&two_int, 4, LV2_ATOM__Int},  {&two, 8, LV2_ATOM__Float},
               {&two, 2, LV2_ATOM__Float},         {nullptr, 4, LV2_ATOM__Float}};
  const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  for (const auto& c : cases) {
    const std::vector<LV2_Options_Option> options = scale_options(c.value, c.size, c.type);
    Ui u = open(parent, options.data());
    ASSERT_NE(u.handle, nullptr);
    close(&u);
  }
  x11_host_destroy(&x, parent);
}

TEST_F(X11Ui, ADragOnThePedalBecomesTouchAndWritesOnTheHostThreadAndPortValuesReachThePage) {
  const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  Ui u = open(parent);
  ASSERT_NE(u.handle, nullptr);
  int ox = 0, oy = 0;
  ASSERT_TRUE(x11_host_origin(&x, parent, &ox, &oy));
  const X11Shot before = shot(parent);
  host.heard.clear();
  ASSERT_TRUE(x11_host_drag(ox + kPedalX, oy + kPedalY, ox + kPedalX, oy + kPedalY - 60));
  EXPECT_TRUE(serve_until({&u}, [&] { return !host.heard.empty() && host.heard.back().kind == 'r'; }, 30000));
  ASSERT_GE(host.heard.size(), 3u);
  EXPECT_EQ('t', host.heard.front().kind);
  float last = 50;
  for (size_t i = 0; i < host.heard.size(); ++i) {
    const Heard& e = host.heard[i];
    EXPECT_EQ(kPositionPort, e.port);
    EXPECT_TRUE(e.on_ui_thread);
    if (i > 0 && i + 1 < host.heard.size()) {
      EXPECT_EQ('w', e.kind) << i;
      EXPECT_GE(e.value, last);  // up, towards the toe
      last = e.value;
    }
  }
  EXPECT_GT(last, 60.0f);
  EXPECT_TRUE(serve_until({&u}, [&] { return changed_at_pedal(before, shot(parent)) > 100; }, 30000))
      << "the pedal did not move";
  serve({&u}, 800);  // the page settles: the pointer left it
  const X11Shot dragged = shot(parent);

  // The host reports the port at the heel: the page shows it.
  port(u, kPositionPort, 0.0f);
  EXPECT_TRUE(serve_until({&u}, [&] { return changed_at_pedal(dragged, shot(parent)) > 100; }, 30000))
      << "a port value did not reach the page";
  close(&u);
  x11_host_destroy(&x, parent);
}

// Port 39 lit by the plug-in lights the page's MIDI light; 0 puts it out, and the page looks
// as before.
TEST_F(X11Ui, TheMidiPedalPortLightsThePagesLight) {
  const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  Ui u = open(parent);
  ASSERT_NE(u.handle, nullptr);
  const X11Shot before = shot(parent);
  port(u, LV2_PORT_MIDI_PEDAL, 1.0f);
  EXPECT_TRUE(serve_until({&u}, [&] { return changed_at_light(before, shot(parent)) > 30; }, 30000))
      << "the light did not come on";
  port(u, LV2_PORT_MIDI_PEDAL, 0.0f);
  EXPECT_TRUE(serve_until({&u}, [&] { return changed_at_light(before, shot(parent)) == 0; }, 30000))
      << "the light did not go out";
  close(&u);
  x11_host_destroy(&x, parent);
}

TEST_F(X11Ui, TwoUisOpenAtOnceCloseInEitherOrderAndOpenAgain) {
  const Window left = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  const Window right = x11_host_parent(&x, kWidth + 20, 0, kWidth, kHeight);
  for (bool first_closes_first : {true, false}) {
    Ui a = open(left);
    Ui b = open(right);
    ASSERT_TRUE(a.handle && b.handle);
    EXPECT_EQ(2u, census_children().size());
    close(first_closes_first ? &a : &b);
    Ui* still = first_closes_first ? &b : &a;
    const Window still_parent = first_closes_first ? right : left;
    const X11Shot s = shot(still_parent);
    port(*still, kPositionPort, first_closes_first ? 100.0f : 0.0f);
    EXPECT_TRUE(serve_until({still}, [&] { return changed_at_pedal(s, shot(still_parent)) > 100; }, 30000))
        << "the UI left open stopped showing port values";
    close(still);
  }
  x11_host_destroy(&x, left);
  x11_host_destroy(&x, right);
}

TEST_F(X11Ui, AKilledEditorProcessOrAVanishedParentLeavesTheHostWorking) {
  Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  Ui u = open(parent);
  ASSERT_NE(u.handle, nullptr);
  const std::vector<ChildProcess> kids = census_children();
  ASSERT_EQ(1u, kids.size());
  EXPECT_EQ("yawpa-editor", kids[0].name);
  ASSERT_EQ(0, kill(kids[0].pid, SIGKILL));
  serve({&u}, 500);
  port(u, kPositionPort, 10.0f);  // harmless now
  auto* resize = static_cast<const LV2UI_Resize*>(descriptor->extension_data(LV2_UI__resize));
  resize->ui_resize(u.handle, 800, 700);
  serve({&u}, 100);
  close(&u);
  u = open(parent);
  ASSERT_NE(u.handle, nullptr);
  x11_host_destroy(&x, parent);
  serve({&u}, 1000);
  close(&u);
  parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  u = open(parent);
  ASSERT_NE(u.handle, nullptr);
  close(&u);
  x11_host_destroy(&x, parent);
}

// A bundle folder without the editor process, or with one that cannot start (no WebKitGTK on
// the machine: it exits at once): no UI, a null widget, nothing left running.
TEST_F(X11Ui, ABundleWithoutAWorkingEditorProcessGivesNoUi) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* process;
  } cases[] = {{"missing", nullptr}, {"failing", "#!/bin/sh\nexit 127\n"}};
  for (const Case& k : cases) {
    const fs::path bundle = fs::path(::testing::TempDir()) / "x11_ui_bundles" / k.name;
    fs::remove_all(bundle);
    fs::create_directories(bundle);
    fs::copy(YAWPA_LV2_BUNDLE_DIR "/index.html", bundle / "index.html");
    if (k.process) {
      std::ofstream(bundle / "yawpa-editor") << k.process;
      fs::permissions(bundle / "yawpa-editor", fs::perms::owner_all);
    }
    const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
    LV2UI_Widget widget = reinterpret_cast<LV2UI_Widget>(1);
    EXPECT_EQ(nullptr, instantiate(parent, bundle.c_str(), &widget)) << k.name;
    EXPECT_EQ(nullptr, widget);
    EXPECT_TRUE(census_children().empty()) << k.name;
    EXPECT_TRUE(x11_host_children(&x, parent).empty()) << k.name;
    x11_host_destroy(&x, parent);
  }
}

}  // namespace

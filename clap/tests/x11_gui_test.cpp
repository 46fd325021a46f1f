// The CLAP plug-in's editor on Linux as a host opens it: the built .clap loaded from its folder
// (the editor process beside it), a plain X11 window of our own connection as the parent, and
// our host loop serving the timers and descriptors the plug-in registers, on this thread, the
// host's main thread; the host answers the plug-in's flush requests with flushes. Real pointer
// input (xdotool) drags the page's pedal; screenshots show the page, its size and the values
// the host sends it. Runs on an X server of its own.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dsp/params.h"
#include "gui_host.h"
#include "x11_host.h"

namespace {

// ---- Where the page draws what (the default size) ----

constexpr int kWidth = 700, kHeight = 677;
constexpr int kPedalX = 60, kPedalY = 200;
constexpr int kPedalArea[4] = {30, 80, 60, 225};

// The MIDI pedal's light, under the pedal's value and readout, above "Toe".
constexpr int kLightArea[4] = {30, 110, 60, 24};

int changed_at_light(const X11Shot& a, const X11Shot& b) {
  return x11_shot_count_changed(a, b, kLightArea[0], kLightArea[1], kLightArea[2], kLightArea[3]);
}

int changed_at_pedal(const X11Shot& a, const X11Shot& b) {
  return x11_shot_count_changed(a, b, kPedalArea[0], kPedalArea[1], kPedalArea[2], kPedalArea[3]);
}

void* parent_of(Window w) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w)); }

struct X11Gui : ::testing::Test {
  GuiHost h;
  X11Host x = {};
  int descriptors_before = 0, threads_before = 0;

  void SetUp() override {
    ASSERT_TRUE(x11_host_open(&x)) << "no X server: run through x11_run.sh";
    gui_host_init(&h);
    h.each_pass = [this] { x11_host_pump(&x); };
    descriptors_before = census_descriptors();
    threads_before = census_threads();
  }
  void TearDown() override {
    gui_host_destroy_plugin(&h);
    // Every editor is closed by now: nothing registered, no process, descriptor or thread left.
    EXPECT_TRUE(h.timers.empty());
    EXPECT_TRUE(h.fds.empty());
    EXPECT_EQ(0, h.bad_unregisters);
    EXPECT_EQ(0, h.calls_off_main);
    EXPECT_TRUE(census_children().empty());
    EXPECT_EQ(descriptors_before, census_descriptors());
    EXPECT_EQ(threads_before, census_threads());
    x11_host_close(&x);
  }
  // A new plug-in, after the last one is gone (the host's offers are read at its init).
  void new_plugin(const clap_plugin_factory* f = nullptr) {
    gui_host_destroy_plugin(&h);
    ASSERT_TRUE(gui_host_create_plugin(&h, f));
  }
  bool page_fills(Window parent, int width, int height) {
    X11Shot s;
    return x11_host_shot(&x, parent, &s) && x11_shot_shows_page(s, width, height);
  }
  X11Shot shot(Window w) {
    X11Shot s;
    EXPECT_TRUE(x11_host_shot(&x, w, &s));
    return s;
  }
  // Opens the editor into parent; the page then draws there.
  bool open(Window parent) {
    if (!gui_host_open(&h, parent_of(parent))) return false;
    const bool shown = gui_host_serve_until(&h, [&] { return page_fills(parent, kWidth, kHeight); }, 30000);
    EXPECT_TRUE(shown) << "the page never showed";
    gui_host_serve(&h, 300);  // the page's scripts have the values
    return shown;
  }
  std::pair<uint32_t, uint32_t> size() {
    uint32_t w = 0, hh = 0;
    EXPECT_TRUE(h.gui->get_size(h.plugin, &w, &hh));
    return {w, hh};
  }
};

TEST_F(X11Gui, OpensIntoTheHostsWindowFollowsSetSizeAndClosesCleanlyTwice) {
  new_plugin();
  const Window parent = x11_host_parent(&x, 0, 0, 1000, 900);
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_TRUE(open(parent)) << cycle;
    // The tick's timer at 20 ms, and the editor's wake descriptor.
    ASSERT_EQ(1u, h.timers.size());
    EXPECT_EQ(20u, h.timers[0].period_ms);
    EXPECT_EQ(1u, h.fds.size());
    // The editor's window is the parent's one child, of the gui's size.
    const std::vector<Window> kids = x11_host_children(&x, parent);
    ASSERT_EQ(1u, kids.size());
    int w = 0, hh = 0;
    ASSERT_TRUE(x11_host_size(&x, kids[0], &w, &hh));
    EXPECT_EQ(kWidth, w);
    EXPECT_EQ(kHeight, hh);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{kWidth, kHeight}), size());
    EXPECT_EQ(0, x11_shot_count_other(shot(parent), X11_HOST_BACKGROUND, kWidth + 5, 0, 1000 - kWidth - 5, 900))
        << "the page spilled over its size";
    // A second parent while one is open is refused.
    clap_window again{CLAP_WINDOW_API_X11, {}};
    again.x11 = parent;
    EXPECT_FALSE(h.gui->set_parent(h.plugin, &again));

    ASSERT_TRUE(h.gui->set_size(h.plugin, 900, 800));
    EXPECT_TRUE(gui_host_serve_until(&h, [&] { return page_fills(parent, 900, 800); }, 30000)) << "no growth";
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{900, 800}), size());
    for (auto bad : {std::pair<uint32_t, uint32_t>{0, 600}, {600, 0}, {16385, 600}, {UINT32_MAX, UINT32_MAX}}) {
      EXPECT_FALSE(h.gui->set_size(h.plugin, bad.first, bad.second));
    }
    gui_host_serve(&h, 200);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{900, 800}), size());
    EXPECT_TRUE(x11_host_size(&x, kids[0], &w, &hh));
    EXPECT_EQ(900, w);
    EXPECT_EQ(800, hh);
    // The host hides and shows its own window; the editor answers and keeps working.
    EXPECT_TRUE(h.gui->hide(h.plugin));
    EXPECT_TRUE(h.gui->show(h.plugin));
    if (cycle == 0) x11_shot_write_ppm(shot(parent), std::string(::testing::TempDir()) + "/clap_resized.ppm");

    h.gui->destroy(h.plugin);
    EXPECT_TRUE(h.timers.empty());
    EXPECT_TRUE(h.fds.empty());
    EXPECT_TRUE(census_children().empty()) << "the editor process is still there";
    // The next cycle's gui is a new one, at the default size again.
  }
  x11_host_destroy(&x, parent);
}

// At the host's scale of 2 the smallest size is 1000 by 960 device pixels, and the page keeps
// its CSS layout under the scale: there it is the page at 1 in 500 by 480, twice the size. The
// page fits its type to its window whatever the scale, so a page that was not told the scale
// differs only in its lines and pictures, drawn at one device pixel where they should have two.
TEST_F(X11Gui, AtTheHostsScaleThePageKeepsItsCssLayout) {
  new_plugin();
  X11Shot shots[2];
  const struct {
    double scale;
    int width, height;
  } cases[] = {{2.0, 1000, 960}, {1.0, 500, 480}};
  for (int i = 0; i < 2; ++i) {
    const auto& k = cases[i];
    const Window parent = x11_host_parent(&x, 0, 0, k.width, k.height);
    ASSERT_TRUE(h.gui->create(h.plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(h.gui->set_scale(h.plugin, k.scale));
    uint32_t w = 400, hh = 300;  // smaller than the page at either scale
    ASSERT_TRUE(h.gui->adjust_size(h.plugin, &w, &hh));
    EXPECT_EQ((std::pair<uint32_t, uint32_t>(k.width, k.height)), (std::pair<uint32_t, uint32_t>(w, hh)));
    ASSERT_TRUE(h.gui->set_size(h.plugin, w, hh));
    clap_window window{CLAP_WINDOW_API_X11, {}};
    window.x11 = parent;
    ASSERT_TRUE(h.gui->set_parent(h.plugin, &window));
    ASSERT_TRUE(h.gui->show(h.plugin));
    EXPECT_TRUE(gui_host_serve_until(&h, [&] { return page_fills(parent, k.width, k.height); }, 30000)) << k.scale;
    gui_host_serve(&h, 500);
    shots[i] = shot(parent);
    h.gui->destroy(h.plugin);
    x11_host_destroy(&x, parent);
  }
  const X11Shot &twice = shots[0], &once = shots[1];
  ASSERT_EQ(1000, twice.width);
  ASSERT_EQ(500, once.width);
  double difference = 0;
  for (int y = 0; y < 480; ++y) {
    for (int xx = 0; xx < 500; ++xx) {
      for (int shift : {0, 8, 16}) {
        int sum = 0;
        for (int q = 0; q < 4; ++q) sum += (twice.at(2 * xx + (q & 1), 2 * y + (q >> 1)) >> shift) & 0xff;
        difference += std::abs(sum / 4 - int((once.at(xx, y) >> shift) & 0xff));
      }
    }
  }
  difference /= 500.0 * 480 * 3;
  // Measured: about 4.6 with the scale, 7.2 when the editor is not told it.
  EXPECT_LT(difference, 6.0) << "the page at scale 2, halved, against the page at 1 (mean of 255)";
}

// The page's drag becomes one gesture the host reads from its flushes: begin, the values as
// they rise, end, each of the position parameter. A host's value given in a flush reaches the
// page. The same through the timer alone when the host watches no descriptors.
TEST_F(X11Gui, ADragReachesTheHostAsAGestureAndAHostValueReachesThePage) {
  char id[16];
  snprintf(id, sizeof id, "%08X", param_infos[PARAM_POSITION].id);
  for (bool descriptors : {true, false}) {
    h.offer_fds = descriptors;
    new_plugin();
    output_events_clear(&h.flushed);
    const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
    ASSERT_TRUE(open(parent));
    EXPECT_EQ(descriptors ? 1u : 0u, h.fds.size());
    int ox = 0, oy = 0;
    ASSERT_TRUE(x11_host_origin(&x, parent, &ox, &oy));
    const X11Shot before = shot(parent);
    ASSERT_TRUE(x11_host_drag(ox + kPedalX, oy + kPedalY, ox + kPedalX, oy + kPedalY - 60));
    const std::string end = std::string("e ") + id;
    ASSERT_TRUE(gui_host_serve_until(
        &h, [&] { return !gui_host_flushed_text(&h).empty() && gui_host_flushed_text(&h).back() == end; }, 30000))
        << "no gesture end reached the host";
    const std::vector<std::string> events = gui_host_flushed_text(&h);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(std::string("b ") + id, events.front());
    double last = 50;  // the default position, %
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      ASSERT_EQ(0u, events[i].find(std::string("v ") + id)) << events[i];
      const double v = std::stod(events[i].substr(11));
      EXPECT_GE(v, last) << "the drag went one way: up, towards the toe";
      last = v;
    }
    EXPECT_GT(last, 60.0);
    double value = 0;
    ASSERT_TRUE(h.params->get_value(h.plugin, param_infos[PARAM_POSITION].id, &value));
    EXPECT_FLOAT_EQ(static_cast<float>(last), static_cast<float>(value));
    EXPECT_TRUE(gui_host_serve_until(&h, [&] { return changed_at_pedal(before, shot(parent)) > 100; }, 30000));
    gui_host_serve(&h, 800);  // the page settles: the pointer left it
    const X11Shot dragged = shot(parent);

    // The host moves the pedal to the heel: the page shows it.
    InputEvents in;
    input_events_init(&in);
    input_events_value(&in, 0, param_infos[PARAM_POSITION].id, 0.0);
    gui_host_flush(&h, &in);
    EXPECT_TRUE(gui_host_serve_until(&h, [&] { return changed_at_pedal(dragged, shot(parent)) > 100; }, 30000))
        << "a host value did not reach the page";
    h.gui->destroy(h.plugin);
    x11_host_destroy(&x, parent);
  }
}

// A pedal controller lights the MIDI pedal's light on the page; the host's value for the
// position puts it out again, and the page looks as it did.
TEST_F(X11Gui, AMidiPedalLightsItsLightAndTheHostsPositionPutsItOut) {
  new_plugin();
  const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  ASSERT_TRUE(open(parent));
  const X11Shot before = shot(parent);
  InputEvents in;
  input_events_init(&in);
  input_events_midi(&in, 0, 0xB0, 11, 64);  // about the position the page shows already
  gui_host_flush(&h, &in);
  EXPECT_TRUE(gui_host_serve_until(&h, [&] { return changed_at_light(before, shot(parent)) > 30; }, 30000))
      << "the light did not come on";
  input_events_clear(&in);
  input_events_value(&in, 0, param_infos[PARAM_POSITION].id, 50.0);
  gui_host_flush(&h, &in);
  EXPECT_TRUE(gui_host_serve_until(&h, [&] { return changed_at_light(before, shot(parent)) == 0; }, 30000))
      << "the light did not go out";
  h.gui->destroy(h.plugin);
  x11_host_destroy(&x, parent);
}

// The host destroys the plug-in with its editor open: the editor closes first, and gives back
// what it registered.
TEST_F(X11Gui, DestroyingThePluginWithTheEditorOpenClosesIt) {
  new_plugin();
  const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  ASSERT_TRUE(open(parent));
  ASSERT_EQ(1u, census_children().size());
  gui_host_destroy_plugin(&h);
  EXPECT_TRUE(h.timers.empty());
  EXPECT_TRUE(h.fds.empty());
  EXPECT_TRUE(census_children().empty());
  x11_host_destroy(&x, parent);
}

// The editor process dies (a crash, a kill): the host goes on, the gui answers, and closes.
TEST_F(X11Gui, AKilledEditorProcessLeavesTheHostWorking) {
  new_plugin();
  const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  ASSERT_TRUE(open(parent));
  const std::vector<ChildProcess> kids = census_children();
  ASSERT_EQ(1u, kids.size());
  EXPECT_EQ("yawpa-editor", kids[0].name);
  ASSERT_EQ(0, kill(kids[0].pid, SIGKILL));
  gui_host_serve(&h, 500);
  EXPECT_TRUE(h.gui->set_size(h.plugin, 800, 700));
  InputEvents in;
  input_events_init(&in);
  input_events_value(&in, 0, param_infos[PARAM_MIX].id, 25.0);
  gui_host_flush(&h, &in);
  gui_host_serve(&h, 200);
  h.gui->destroy(h.plugin);
  x11_host_destroy(&x, parent);
}

// A host whose timer-support refuses the timer gets no editor, and nothing is left running.
TEST_F(X11Gui, TimersTheHostRefusesOpenNothing) {
  h.timers_refuse = true;
  new_plugin();
  const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  ASSERT_TRUE(h.gui->create(h.plugin, CLAP_WINDOW_API_X11, false));
  clap_window w{CLAP_WINDOW_API_X11, {}};
  w.x11 = parent;
  EXPECT_FALSE(h.gui->set_parent(h.plugin, &w));
  EXPECT_TRUE(h.fds.empty());
  EXPECT_TRUE(census_children().empty());
  h.gui->destroy(h.plugin);
  x11_host_destroy(&x, parent);
}

// A folder whose editor process is missing, or cannot start (no WebKitGTK on the machine: it
// exits at once), opens no editor and leaves nothing registered.
TEST_F(X11Gui, AFolderWithoutAWorkingEditorProcessOpensNothing) {
  namespace fs = std::filesystem;
  const fs::path library = host_clap_path();
  const fs::path folders = fs::path(::testing::TempDir()) / "clap_gui_folders";
  const struct {
    const char* name;
    const char* process;  // null: none
  } cases[] = {{"missing", nullptr}, {"failing", "#!/bin/sh\nexit 127\n"}};
  for (const auto& k : cases) {
    const fs::path root = folders / k.name / "korvo-yawpa";
    fs::remove_all(root);
    fs::create_directories(root);
    fs::copy(library.parent_path() / "Resources", root / "Resources", fs::copy_options::recursive);
    fs::copy_file(library, root / library.filename());
    if (k.process) {
      std::ofstream(root / "yawpa-editor") << k.process;
      fs::permissions(root / "yawpa-editor", fs::perms::owner_all);
    }
    HostLibrary other = {};
    const std::string path = (root / library.filename()).string();
    ASSERT_TRUE(host_library_load(&other, path.c_str()));
    ASSERT_TRUE(other.entry->init(path.c_str()));
    new_plugin(static_cast<const clap_plugin_factory*>(other.entry->get_factory(CLAP_PLUGIN_FACTORY_ID)));
    const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
    ASSERT_TRUE(h.gui->create(h.plugin, CLAP_WINDOW_API_X11, false));
    clap_window w{CLAP_WINDOW_API_X11, {}};
    w.x11 = parent;
    EXPECT_FALSE(h.gui->set_parent(h.plugin, &w)) << k.name;
    EXPECT_TRUE(h.timers.empty() && h.fds.empty()) << k.name;
    EXPECT_TRUE(census_children().empty()) << k.name;
    gui_host_destroy_plugin(&h);
    other.entry->deinit();
    host_library_unload(&other);
    x11_host_destroy(&x, parent);
  }
}

}  // namespace

// The CLAP plug-in's editor on Windows as a host opens it: the built folder installed into one
// of the test's (the stand-in browser runtime of the editor tests beside the library, as
// WebView2Loader.dll) and loaded from there through its export; a host window of the test
// thread as the parent; page messages injected through the stand-in, and what the page is
// sent read from the stand-in's log. The test thread is the host's main thread: our host loop
// serves its messages and timers, and answers flush requests, while it waits.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dsp/params.h"
#include "editor/editor_status.h"
#include "editor/windows/tests/standin/standin_client.h"
#include "gui_host.h"

namespace {

using namespace standin_client;

using Size = std::pair<uint32_t, uint32_t>;

HWND host_window() {
  return CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 900, 800, nullptr, nullptr,
                         nullptr, nullptr);
}

std::string id_of(uint32_t index) {
  char s[16];
  snprintf(s, sizeof s, "%08X", param_infos[index].id);
  return s;
}

struct EditorGui : ::testing::Test {
  HostLibrary library = {};
  Runtime runtime;
  GuiHost h;
  HWND parent = nullptr;

  void load(const std::string& folder, bool with_runtime) {
    const std::string path = folder + "\\korvo-yawpa.clap";
    ASSERT_TRUE(host_library_load(&library, path.c_str())) << path;
    ASSERT_TRUE(library.entry->init(path.c_str()));
    if (with_runtime) {
      ASSERT_TRUE(runtime.load(folder)) << "no stand-in runtime in " << folder;
      runtime.c.configure(0);
    }
    parent = host_window();
    ASSERT_NE(parent, nullptr);
  }
  void SetUp() override {
    gui_host_init(&h);
    load(windows_path(YAWPA_INSTALLED_FOLDER), true);
  }
  void TearDown() override {
    gui_host_destroy_plugin(&h);
    EXPECT_TRUE(h.timers.empty());
    EXPECT_EQ(0, h.bad_unregisters);
    EXPECT_EQ(0, h.calls_off_main);
    if (parent) DestroyWindow(parent);
    if (runtime.module) FreeLibrary(runtime.module);
    if (library.entry) library.entry->deinit();
    host_library_unload(&library);
  }
  // A new plug-in from the loaded library, after the last one is gone (the host's offers are
  // read at its init).
  void new_plugin() {
    gui_host_destroy_plugin(&h);
    ASSERT_TRUE(gui_host_create_plugin(
        &h, static_cast<const clap_plugin_factory*>(library.entry->get_factory(CLAP_PLUGIN_FACTORY_ID))));
  }
  Size size() {
    uint32_t w = 0, hh = 0;
    EXPECT_TRUE(h.gui->get_size(h.plugin, &w, &hh));
    return {w, hh};
  }
  bool serve_until(const std::function<bool()>& done) { return gui_host_serve_until(&h, done, 20000); }
  void flush_value(uint32_t index, double value) {
    InputEvents in;
    input_events_init(&in);
    input_events_value(&in, 0, param_infos[index].id, value);
    gui_host_flush(&h, &in);
  }
  // The editor's window inside the parent: the child the size of the page (the editor's relay
  // window there is 0 by 0).
  HWND editor_window() {
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      RECT r;
      if (GetClientRect(w, &r) && r.right > 0 && r.bottom > 0) return w;
    }
    return nullptr;
  }
};

// With the host's timers, without them and with timers that refuse (our own then): opens at
// the default size with every value, sizes, refuses what it cannot take, closes, and opens
// again into a new web view.
TEST_F(EditorGui, OpensSizesClosesAndOpensAgainInTheHostsWindow) {
  int slot = 0;
  const struct {
    bool offered, refused;
  } modes[] = {{true, false}, {false, false}, {true, true}};
  for (const auto& mode : modes) {
    const bool host_timers = mode.offered && !mode.refused;
    h.offer_timers = mode.offered;
    h.timers_refuse = mode.refused;
    new_plugin();
    for (int cycle = 0; cycle < 2; ++cycle, ++slot) {
      const std::string post = "post " + std::to_string(slot) + " s ";
      ASSERT_TRUE(gui_host_open(&h, parent)) << runtime.log();
      EXPECT_EQ(host_timers ? 1u : 0u, h.timers.size());
      if (host_timers) {
        EXPECT_EQ(20u, h.timers[0].period_ms);
      }
      EXPECT_EQ((Size{700, 677}), size());
      // The page got every value at once (the parameters and the MIDI pedal's state), and loaded
      // from Resources beside the library.
      EXPECT_EQ(int{EDITOR_VALUE_COUNT}, runtime.count(post)) << runtime.log();
      EXPECT_EQ(1, runtime.count("post " + std::to_string(slot) + " " + value_text('s', PARAM_MIX, 100)));
      EXPECT_EQ(slot + 1, runtime.count("korvo-yawpa\\Resources\\index.html")) << runtime.log();
      ASSERT_TRUE(h.gui->set_size(h.plugin, 800, 600));
      EXPECT_EQ((Size{800, 600}), size());
      for (Size bad : {Size{0, 600}, Size{600, 0}, Size{16385, 600}, Size{UINT32_MAX, UINT32_MAX}}) {
        EXPECT_FALSE(h.gui->set_size(h.plugin, bad.first, bad.second));
      }
      EXPECT_EQ((Size{800, 600}), size());
      h.gui->destroy(h.plugin);
      EXPECT_TRUE(h.timers.empty());
    }
  }
}

// The page's begin and end become the host's gesture events, read from a flush the plug-in
// asked for, with the page's values made the parameter's: a toggle snaps, the integer
// parameter rounds half away from zero, every value is clamped to its range.
TEST_F(EditorGui, PageGesturesReachTheHostAsGestureEventsThroughAFlush) {
  new_plugin();
  ASSERT_TRUE(gui_host_open(&h, parent)) << runtime.log();
  const struct {
    uint32_t index;
    float first, last;
    const char *plain_first, *plain_last;
  } cases[] = {
      {PARAM_POSITION, 10, 42, "10", "42"},      {PARAM_BYPASS, 1, 0.3f, "1", "0"},
      {PARAM_LFO_SYNC_RATE, 1, 2.5f, "1", "3"},  {PARAM_LFO_FREE_RATE, 0.1f, 25, "0.200000003", "20"},
      {PARAM_MIX, -5, 150, "0", "100"},          {PARAM_LFO_ON, 0.5f, 0.49f, "1", "0"},
  };
  for (const auto& k : cases) {
    output_events_clear(&h.flushed);
    const int requests = h.flush_requests;
    ASSERT_TRUE(runtime.send(0, value_text('b', k.index, k.first)));
    ASSERT_TRUE(runtime.send(0, value_text('e', k.index, k.last)));
    EXPECT_GT(h.flush_requests, requests) << "the plug-in did not ask for a flush";
    gui_host_once(&h, 0);
    const std::string id = id_of(k.index);
    EXPECT_EQ((std::vector<std::string>{"b " + id, "v " + id + " " + k.plain_first, "v " + id + " " + k.plain_last,
                                        "e " + id}),
              gui_host_flushed_text(&h))
        << k.index;
  }
  // A conditioned value that is not the page's own goes back to it at the next tick.
  EXPECT_TRUE(serve_until([&] { return runtime.count("post 0 " + value_text('s', PARAM_LFO_SYNC_RATE, 3)) >= 1; }))
      << runtime.log();
  // A page value that is not a number, or an index the page has no control for, reaches no one.
  output_events_clear(&h.flushed);
  const int requests = h.flush_requests;
  for (const char* text : {"s 00000000 7fc00000", "b 00000001 7f800000", "b 00000020 3f800000", "b 00000400 3f800000"}) {
    ASSERT_TRUE(runtime.send(0, text));
  }
  gui_host_serve(&h, 100);
  EXPECT_EQ(requests, h.flush_requests);
  EXPECT_TRUE(gui_host_flushed_text(&h).empty());
}

// A value the host gives reaches the page at the next tick, through the host's timer or our
// own; only values that changed are sent, and none while the editor is hidden.
TEST_F(EditorGui, HostValuesReachThePageOnlyWhenChangedAndShown) {
  for (bool host_timers : {true, false}) {
    runtime.c.configure(0);
    h.offer_timers = host_timers;
    new_plugin();
    ASSERT_TRUE(gui_host_open(&h, parent)) << runtime.log();
    const std::string post = "post 0 ";
    flush_value(PARAM_MIX, 25);
    EXPECT_TRUE(serve_until([&] { return runtime.count(post + value_text('s', PARAM_MIX, 25)) == 1; }))
        << host_timers << "\n" << runtime.log();
    gui_host_serve(&h, 200);
    // Every parameter and the MIDI pedal's state once at the start, then the mix.
    EXPECT_EQ(EDITOR_VALUE_COUNT + 1, runtime.count(post + "s ")) << "values that did not change were sent again";

    HWND w = editor_window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(h.gui->hide(h.plugin));
    EXPECT_TRUE(serve_until([&] { return !IsWindowVisible(w); }));
    flush_value(PARAM_MIX, 30);
    gui_host_serve(&h, 200);
    EXPECT_EQ(0, runtime.count(post + value_text('s', PARAM_MIX, 30)));
    EXPECT_TRUE(h.gui->show(h.plugin));
    EXPECT_TRUE(serve_until([&] { return IsWindowVisible(w) && runtime.count(post + value_text('s', PARAM_MIX, 30)); }));
    h.gui->destroy(h.plugin);
  }
}

// A pedal controller reaches the page as the MIDI pedal's state, lit; the host's position puts
// it out. Only the changes are sent.
TEST_F(EditorGui, TheMidiPedalsStateReachesThePage) {
  new_plugin();
  ASSERT_TRUE(gui_host_open(&h, parent)) << runtime.log();
  const std::string lit = "post 0 " + value_text('s', EDITOR_STATUS_MIDI_PEDAL, 1);
  const std::string out = "post 0 " + value_text('s', EDITOR_STATUS_MIDI_PEDAL, 0);
  EXPECT_TRUE(serve_until([&] { return runtime.count(out) == 1; })) << "the state was not sent at the start";
  InputEvents in;
  input_events_init(&in);
  input_events_midi(&in, 0, 0xB0, 11, 100);
  gui_host_flush(&h, &in);
  EXPECT_TRUE(serve_until([&] { return runtime.count(lit) == 1; })) << runtime.log();
  flush_value(PARAM_POSITION, 20);
  EXPECT_TRUE(serve_until([&] { return runtime.count(out) == 2; })) << runtime.log();
  gui_host_serve(&h, 200);
  EXPECT_EQ(1, runtime.count(lit));
  h.gui->destroy(h.plugin);
}

// At the host's scale the sizes are device pixels at it and the page, told the scale, lays out
// at 700 by 677 CSS pixels. A new scale while open resizes the editor by the ratio once the
// host accepts; a host that refuses keeps its size.
TEST_F(EditorGui, AtTheHostsScaleThePageKeepsItsCssSize) {
  new_plugin();
  ASSERT_TRUE(h.gui->create(h.plugin, CLAP_WINDOW_API_WIN32, false));
  ASSERT_TRUE(h.gui->set_scale(h.plugin, 1.5));
  EXPECT_EQ((Size{1050, 1016}), size());
  clap_window w{CLAP_WINDOW_API_WIN32, {}};
  w.win32 = parent;
  ASSERT_TRUE(h.gui->set_parent(h.plugin, &w)) << runtime.log();
  ASSERT_TRUE(h.gui->show(h.plugin));
  EXPECT_TRUE(serve_until([&] { return runtime.count("put_RasterizationScale 1.500") >= 1; })) << runtime.log();
  EXPECT_EQ((Size{1050, 1016}), size());
  auto viewport = [&] {
    const std::string log = runtime.log();
    const size_t last = log.rfind("viewport ");
    return last == std::string::npos ? log : log.substr(last, log.find('\n', last) - last);
  };
  EXPECT_EQ("viewport 700 677", viewport());

  ASSERT_TRUE(h.gui->set_scale(h.plugin, 2.0));
  ASSERT_EQ(1u, h.resize_requests.size());
  EXPECT_EQ((Size{1400, 1355}), h.resize_requests[0]);
  EXPECT_EQ((Size{1400, 1355}), size());
  EXPECT_TRUE(serve_until([&] { return runtime.count("put_RasterizationScale 2.000") >= 1; }));
  gui_host_serve(&h, 100);
  EXPECT_EQ("viewport 700 678", viewport()) << "1355 device pixels at 2 are 677.5 CSS pixels";

  h.accept_resize = false;
  ASSERT_TRUE(h.gui->set_scale(h.plugin, 1.0));
  EXPECT_EQ(2u, h.resize_requests.size());
  EXPECT_EQ((Size{1400, 1355}), size()) << "the host refused the new size";
}

// The host destroys the plug-in with its editor open: the editor closes first and gives back
// its timer.
TEST_F(EditorGui, DestroyingThePluginWithTheEditorOpenClosesIt) {
  new_plugin();
  ASSERT_TRUE(gui_host_open(&h, parent)) << runtime.log();
  ASSERT_EQ(1u, h.timers.size());
  gui_host_destroy_plugin(&h);
  EXPECT_TRUE(h.timers.empty());
  gui_host_serve(&h, 100);
}

// Without the loader beside the library no editor opens, nothing stays registered, and the gui
// still answers.
struct EditorGuiWithoutLoader : EditorGui {
  void SetUp() override {
    gui_host_init(&h);
    load(windows_path(YAWPA_BARE_FOLDER), false);
  }
};

TEST_F(EditorGuiWithoutLoader, SetParentFailsCleanly) {
  new_plugin();
  ASSERT_TRUE(h.gui->create(h.plugin, CLAP_WINDOW_API_WIN32, false));
  clap_window w{CLAP_WINDOW_API_WIN32, {}};
  w.win32 = parent;
  EXPECT_FALSE(h.gui->set_parent(h.plugin, &w));
  EXPECT_TRUE(h.timers.empty());
  EXPECT_EQ((Size{700, 677}), size());
  // The editor said why, into the host's log.
  ASSERT_EQ(1u, h.logs.size());
  EXPECT_EQ(0u, h.logs[0].find("3: Yawpa: ")) << h.logs[0];
  EXPECT_EQ(std::string::npos, h.logs[0].find('\n'));
  h.gui->destroy(h.plugin);
}

}  // namespace

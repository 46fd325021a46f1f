// The VST3 module's editor on Linux as a host opens it: the built module loaded through its
// exports from its bundle (with the editor process beside it), a plain X11 window of our own
// connection as the parent, and a host run loop of ours (Linux::IRunLoop on the frame) that
// watches the descriptors and runs the timers the view registers, on this thread, which is
// the host's UI thread. Real pointer input (xdotool) drags the page's pedal; screenshots show
// the page, its size and the values the host sends it. Runs on an X server of its own.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/editor.h"
#include "host.h"
#include "vst3/vst3_view.h"
#include "x11_host.h"
#include "x11_run_loop.h"

namespace {

vst3_result VST3_API none_query(void*, const uint8_t*, void** obj) {
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}
uint32_t VST3_API fixed_count(void*) { return 1; }

// ---- A component handler that records edits and the thread they came on ----

struct Edit {
  char kind;
  vst3_param_id id;
  double value;
  bool on_ui_thread;
};
struct Handler {
  const Vst3ComponentHandlerTable* table;
  std::vector<Edit> edits;
  std::thread::id ui = std::this_thread::get_id();
};
Handler* handler_of(void* self) { return static_cast<Handler*>(self); }
void record(void* self, char kind, vst3_param_id id, double value) {
  Handler* h = handler_of(self);
  h->edits.push_back({kind, id, value, std::this_thread::get_id() == h->ui});
}
vst3_result VST3_API h_begin(void* self, vst3_param_id id) {
  record(self, 'b', id, 0);
  return VST3_OK;
}
vst3_result VST3_API h_perform(void* self, vst3_param_id id, double value) {
  record(self, 'p', id, value);
  return VST3_OK;
}
vst3_result VST3_API h_end(void* self, vst3_param_id id) {
  record(self, 'e', id, 0);
  return VST3_OK;
}
vst3_result VST3_API h_restart(void*, int32_t) { return VST3_OK; }
const Vst3ComponentHandlerTable kHandlerTable = {none_query, fixed_count, fixed_count, h_begin,
                                                 h_perform,  h_end,       h_restart};

// A host context that offers nothing (the frame is where the run loop is).
const Vst3UnknownTable kContextTable = {none_query, fixed_count, fixed_count};
Vst3Unknown g_context = {&kContextTable};

// ---- Where the page draws what ----

constexpr int kWidth = 700, kHeight = 677;
// The pedal's track at the default size: its middle, and a stretch of it to compare.
constexpr int kPedalX = 60, kPedalY = 200;
constexpr int kPedalArea[4] = {30, 80, 60, 225};

struct X11EditorView : ::testing::Test {
  HostModule m = {};
  X11Host x = {};
  HostRunLoop loop{&host_run_loop_table, {}, {}};
  HostFrame frame{&host_frame_table, &loop};
  Handler handler{&kHandlerTable, {}};
  Vst3EditController* c = nullptr;
  int descriptors_before = 0, threads_before = 0;

  void SetUp() override {
    ASSERT_TRUE(x11_host_open(&x)) << "no X server: run through x11_run.sh";
    ASSERT_TRUE(host_load(&m, host_module_path())) << host_last_error();
    c = new_controller();
    ASSERT_NE(c, nullptr);
    descriptors_before = census_descriptors();
    threads_before = census_threads();
  }
  void TearDown() override {
    if (c) controller_delete(c);
    if (m.library) host_unload(&m);
    // Every editor is closed by now: no process, zombie, descriptor or thread is left.
    EXPECT_TRUE(census_children().empty()) << census_children().front().name;
    EXPECT_EQ(descriptors_before, census_descriptors());
    EXPECT_EQ(threads_before, census_threads());
    EXPECT_EQ(0, loop.calls_off_thread);
    x11_host_close(&x);
  }
  Vst3EditController* new_controller() {
    void* obj = nullptr;
    Vst3PluginFactory* f = m.factory;
    Vst3ClassInfo info;
    if (f->table->get_class_info(f, 1, &info) != VST3_OK) return nullptr;
    if (f->table->create_instance(f, reinterpret_cast<const char*>(info.cid),
                                  reinterpret_cast<const char*>(VST3_IEDITCONTROLLER_IID.bytes), &obj) != VST3_OK)
      return nullptr;
    auto* ec = static_cast<Vst3EditController*>(obj);
    ec->table->initialize(ec, &g_context);
    ec->table->set_component_handler(ec, reinterpret_cast<Vst3ComponentHandler*>(&handler));
    return ec;
  }

  void serve(int64_t ms) {
    host_run_loop_serve(&loop, &x, ms);
  }
  template <typename Pred>
  bool serve_until(Pred done, int64_t ms) {
    const int64_t until = x11_host_now_ms() + ms;
    while (!done()) {
      if (x11_host_now_ms() >= until) return false;
      host_run_loop_once(&loop, &x, 20);
    }
    return true;
  }
  X11Shot shot(Window w) {
    X11Shot s;
    EXPECT_TRUE(x11_host_shot(&x, w, &s));
    return s;
  }
  // The page shows in the rectangle (0, 0, width, height) of the parent.
  bool page_fills(Window parent, int width, int height) {
    X11Shot s;
    return x11_host_shot(&x, parent, &s) && x11_shot_shows_page(s, width, height);
  }
  // Attaches a new view into parent; the page then draws there.
  Vst3PlugView* open(Window parent) {
    Vst3PlugView* v = c->table->create_view(c, "editor");
    EXPECT_NE(v, nullptr);
    if (!v) return nullptr;
    EXPECT_EQ(VST3_OK, v->table->set_frame(v, reinterpret_cast<Vst3PlugFrame*>(&frame)));
    EXPECT_EQ(VST3_OK, v->table->is_platform_type_supported(v, "X11EmbedWindowID"));
    const vst3_result r = v->table->attached(v, reinterpret_cast<void*>(parent), "X11EmbedWindowID");
    EXPECT_EQ(VST3_OK, r);
    if (r != VST3_OK) {
      v->table->release(v);
      return nullptr;
    }
    EXPECT_TRUE(serve_until([&] { return page_fills(parent, kWidth, kHeight); }, 30000)) << "the page never showed";
    serve(300);  // the page's scripts have the values
    return v;
  }
  // Removes and releases a view: its descriptor watch and its timer leave the run loop.
  void close(Vst3PlugView* v) {
    const size_t watches = loop.watches.size(), timers = loop.timers.size();
    EXPECT_EQ(VST3_OK, v->table->removed(v));
    EXPECT_EQ(watches - 1, loop.watches.size());
    EXPECT_EQ(timers - 1, loop.timers.size());
    EXPECT_EQ(0u, v->table->release(v));
  }
  void save(const X11Shot& s, const char* name) {
    x11_shot_write_ppm(s, std::string(::testing::TempDir()) + "/" + name + ".ppm");
  }
};

int changed_at_pedal(const X11Shot& a, const X11Shot& b) {
  return x11_shot_count_changed(a, b, kPedalArea[0], kPedalArea[1], kPedalArea[2], kPedalArea[3]);
}

TEST_F(X11EditorView, ThePageFillsTheParentAtTheViewsSizeAndFollowsOnSize) {
  const Window parent = x11_host_parent(&x, 0, 0, 1000, 900);
  Vst3PlugView* v = open(parent);
  ASSERT_NE(v, nullptr);
  // The editor's window is the parent's one child, of the view's size.
  const std::vector<Window> kids = x11_host_children(&x, parent);
  ASSERT_EQ(1u, kids.size());
  int w = 0, h = 0;
  ASSERT_TRUE(x11_host_size(&x, kids[0], &w, &h));
  EXPECT_EQ(kWidth, w);
  EXPECT_EQ(kHeight, h);
  Vst3ViewRect r = {};
  ASSERT_EQ(VST3_OK, v->table->get_size(v, &r));
  EXPECT_EQ((std::vector<int32_t>{0, 0, kWidth, kHeight}), (std::vector<int32_t>{r.left, r.top, r.right, r.bottom}));
  X11Shot before = shot(parent);
  EXPECT_EQ(0, x11_shot_count_other(before, X11_HOST_BACKGROUND, kWidth + 5, 0, 1000 - kWidth - 5, 900))
      << "the page spilled over its size";

  Vst3ViewRect bigger = {0, 0, 900, 800};
  ASSERT_EQ(VST3_OK, v->table->on_size(v, &bigger));
  EXPECT_TRUE(serve_until([&] { return page_fills(parent, 900, 800); }, 30000)) << "the page did not grow";
  ASSERT_EQ(VST3_OK, v->table->get_size(v, &r));
  EXPECT_EQ(900, r.right);
  EXPECT_EQ(800, r.bottom);
  EXPECT_TRUE(x11_host_size(&x, kids[0], &w, &h));
  EXPECT_EQ(900, w);
  EXPECT_EQ(800, h);
  // Sizes the editor refuses change nothing.
  for (Vst3ViewRect bad : {Vst3ViewRect{0, 0, 0, 0}, Vst3ViewRect{10, 10, 5, 5}, Vst3ViewRect{0, 0, 1 << 30, 600},
                           Vst3ViewRect{INT32_MIN, 0, INT32_MAX, 600}}) {
    EXPECT_EQ(VST3_OK, v->table->on_size(v, &bad));
  }
  serve(200);
  ASSERT_EQ(VST3_OK, v->table->get_size(v, &r));
  EXPECT_EQ(900, r.right);
  EXPECT_EQ(800, r.bottom);
  save(shot(parent), "vst3_resized");
  close(v);
  x11_host_destroy(&x, parent);
}

// A host asks before a resize the user makes: the rectangle comes back as the nearest size
// the page supports, each side from 500 by 480 up to the editor's largest, its top left
// corner kept unless the far one would not fit.
TEST_F(X11EditorView, TheSizeConstraintGivesTheNearestSizeThePageSupports) {
  Vst3PlugView* v = c->table->create_view(c, "editor");
  ASSERT_NE(v, nullptr);
  const struct {
    Vst3ViewRect asked, given;
  } cases[] = {
      {{0, 0, 700, 677}, {0, 0, 700, 677}},
      {{0, 0, 500, 480}, {0, 0, 500, 480}},
      {{10, 20, 410, 320}, {10, 20, 510, 500}},  // 400 by 300
      {{0, 0, 499, 2000}, {0, 0, 500, 2000}},
      {{0, 0, 2000, 479}, {0, 0, 2000, 480}},
      {{5, 5, 0, 0}, {5, 5, 505, 485}},  // sides below zero
      {{0, 0, 1 << 30, 600}, {0, 0, EDITOR_MAX_SIDE, 600}},
      {{INT32_MAX - 10, 0, INT32_MAX, 600}, {INT32_MAX - 500, 0, INT32_MAX, 600}},
      {{INT32_MIN, 0, INT32_MAX, 600}, {INT32_MIN, 0, INT32_MIN + EDITOR_MAX_SIDE, 600}},
  };
  for (const auto& k : cases) {
    Vst3ViewRect r = k.asked;
    EXPECT_EQ(VST3_OK, v->table->check_size_constraint(v, &r));
    EXPECT_EQ((std::vector<int32_t>{k.given.left, k.given.top, k.given.right, k.given.bottom}),
              (std::vector<int32_t>{r.left, r.top, r.right, r.bottom}))
        << k.asked.left << " " << k.asked.top << " " << k.asked.right << " " << k.asked.bottom;
  }
  EXPECT_EQ(VST3_INVALID_ARGUMENT, v->table->check_size_constraint(v, nullptr));
  EXPECT_EQ(0u, v->table->release(v));
}

// A GTK 2 host's XEmbed socket (Ardour's) is realised but not shown when the host calls
// attached, and the host grants the editor's map from its loop only after attached returned:
// attached must not wait for a map that cannot come before it returns.
TEST_F(X11EditorView, AttachesToASocketThatTheHostShowsOnlyAfterAttachedReturns) {
  const Window socket = x11_host_socket_parent(&x, 0, 0, kWidth, kHeight);
  Vst3PlugView* v = c->table->create_view(c, "editor");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(VST3_OK, v->table->set_frame(v, reinterpret_cast<Vst3PlugFrame*>(&frame)));
  const vst3_result r = v->table->attached(v, reinterpret_cast<void*>(socket), "X11EmbedWindowID");
  EXPECT_EQ(VST3_OK, r) << "no editor: it waited for its window to be mapped";
  if (r == VST3_OK) {
    EXPECT_EQ(1u, x11_host_children(&x, socket).size());
    x11_host_show(&x, socket);
    EXPECT_TRUE(serve_until([&] { return page_fills(socket, kWidth, kHeight); }, 15000)) << "the page never showed";
    close(v);
  } else {
    v->table->release(v);
  }
  x11_host_destroy(&x, socket);
}

TEST_F(X11EditorView, ADragOnThePedalBecomesEditsOnTheHostThreadAndHostValuesReachThePage) {
  const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  Vst3PlugView* v = open(parent);
  ASSERT_NE(v, nullptr);
  const vst3_param_id position = param_id(PARAM_POSITION);
  const double start = c->table->get_param_normalized(c, position);

  int ox = 0, oy = 0;
  ASSERT_TRUE(x11_host_origin(&x, parent, &ox, &oy));
  X11Shot before = shot(parent);
  ASSERT_TRUE(x11_host_drag(ox + kPedalX, oy + kPedalY, ox + kPedalX, oy + kPedalY - 60));
  EXPECT_TRUE(serve_until([&] { return !handler.edits.empty() && handler.edits.back().kind == 'e'; }, 30000));
  ASSERT_GE(handler.edits.size(), 3u);
  EXPECT_EQ('b', handler.edits.front().kind);
  for (size_t i = 1; i + 1 < handler.edits.size(); ++i) EXPECT_EQ('p', handler.edits[i].kind) << i;
  double last = start;
  for (const Edit& e : handler.edits) {
    EXPECT_EQ(position, e.id);
    EXPECT_TRUE(e.on_ui_thread);
    if (e.kind == 'p') {
      EXPECT_GE(e.value, last);  // the drag went one way: up, towards the toe
      last = e.value;
    }
  }
  EXPECT_GT(last, start + 0.1);
  EXPECT_DOUBLE_EQ(last, c->table->get_param_normalized(c, position));
  EXPECT_TRUE(serve_until([&] { return changed_at_pedal(before, shot(parent)) > 100; }, 30000))
      << "the pedal did not move";
  serve(800);  // the page settles: the pointer left it
  const X11Shot dragged = shot(parent);

  // The host moves the pedal to the heel: the page shows it.
  c->table->set_param_normalized(c, position, 0.0);
  EXPECT_TRUE(serve_until([&] { return changed_at_pedal(dragged, shot(parent)) > 100; }, 30000))
      << "a host value did not reach the page";
  save(shot(parent), "vst3_heel");
  close(v);
  x11_host_destroy(&x, parent);
}

// The keyboard is the host's: a key the page does not keep reaches the host's top-level
// window (not only the window the view was given), sent by the editor; a knob reached with
// Tab keeps its arrows, and Tab itself stays in the page.
TEST_F(X11EditorView, KeysThePageDoesNotKeepReachTheHostsTopLevelWindow) {
  const Window top = x11_host_parent(&x, 0, 0, kWidth + 40, kHeight + 40);
  x11_host_watch_keys(&x, top);
  const Window parent = x11_host_child(&x, top, 20, 20, kWidth, kHeight);
  ASSERT_NE(parent, 0u);
  Vst3PlugView* v = open(parent);
  ASSERT_NE(v, nullptr);
  int ox = 0, oy = 0;
  ASSERT_TRUE(x11_host_origin(&x, parent, &ox, &oy));
  auto spaces = [&] {
    int n = 0;
    for (const X11Key& k : x.keys) n += k.keysym == XK_space;
    return n;
  };
  // A click on the pedal, which moves nothing, then the space bar: the host's.
  ASSERT_TRUE(x11_host_press_keys(ox + kPedalX, oy + kPedalY, true, {"space"}));
  ASSERT_TRUE(serve_until([&] { return spaces() >= 2; }, 20000)) << "the space bar never reached the host";
  ASSERT_EQ(2u, x.keys.size());
  EXPECT_EQ(KeyPress, x.keys[0].type);
  EXPECT_EQ(KeyRelease, x.keys[1].type);
  for (const X11Key& k : x.keys) {
    EXPECT_EQ(top, k.window);
    EXPECT_TRUE(k.sent) << "the editor sends it; the server gave it to the editor's window";
  }
  EXPECT_TRUE(handler.edits.empty());

  // Tab through the header (the preset bar's four buttons, bypass, the usage tips, the news)
  // to the pedal. Up moves the pedal; then a space bar, which a knob does not use: the host
  // gets it, and nothing before it.
  x.keys.clear();
  ASSERT_TRUE(x11_host_press_keys(ox + kPedalX, oy + kPedalY, false,
                                  {"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Up", "space"}));
  ASSERT_TRUE(serve_until([&] { return spaces() >= 2; }, 20000));
  serve(300);
  ASSERT_EQ(2u, x.keys.size()) << "keys the page kept reached the host: first " << XKeysymToString(x.keys[0].keysym);
  const vst3_param_id position = param_id(PARAM_POSITION);
  ASSERT_FALSE(handler.edits.empty()) << "Up did not move the pedal";
  EXPECT_EQ('b', handler.edits.front().kind);
  EXPECT_EQ(position, handler.edits.front().id);
  EXPECT_EQ('e', handler.edits.back().kind);

  // A host that hands its window's keys to the editor's, as an XEmbed socket does: the space
  // bar that came back from the editor goes back once, and the editor does not send it again.
  const std::vector<Window> kids = x11_host_children(&x, parent);
  ASSERT_EQ(1u, kids.size());
  x.keys.clear();
  ASSERT_TRUE(x11_host_press_keys(ox + kPedalX, oy + kPedalY, false, {"space"}));
  size_t handed = 0;
  const int64_t until = x11_host_now_ms() + 2500;
  while (x11_host_now_ms() < until) {
    host_run_loop_once(&loop, &x, 20);
    for (; handed < x.keys.size(); ++handed) {
      XEvent e = {};
      e.xkey.type = x.keys[handed].type;
      e.xkey.window = kids[0];
      e.xkey.root = DefaultRootWindow(x.display);
      e.xkey.time = x.keys[handed].time;
      e.xkey.keycode = XKeysymToKeycode(x.display, x.keys[handed].keysym);
      e.xkey.same_screen = True;
      XSendEvent(x.display, kids[0], False, NoEventMask, &e);
      XFlush(x.display);
    }
  }
  EXPECT_EQ(2u, x.keys.size()) << "the space bar went back and forth";
  close(v);
  x11_host_destroy(&x, top);
}

TEST_F(X11EditorView, TwoEditorsOpenAtOnceCloseInEitherOrderAndOpenAgain) {
  const Window left = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  const Window right = x11_host_parent(&x, kWidth + 20, 0, kWidth, kHeight);
  for (bool first_closes_first : {true, false}) {
    Vst3PlugView* a = open(left);
    Vst3PlugView* b = open(right);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(2u, census_children().size());
    // A host value reaches both pages.
    const X11Shot la = shot(left), ra = shot(right);
    c->table->set_param_normalized(c, param_id(PARAM_POSITION), 1.0);
    EXPECT_TRUE(serve_until(
        [&] { return changed_at_pedal(la, shot(left)) > 100 && changed_at_pedal(ra, shot(right)) > 100; }, 30000));
    c->table->set_param_normalized(c, param_id(PARAM_POSITION), 0.5);
    close(first_closes_first ? a : b);
    // The other one still works.
    Vst3PlugView* still = first_closes_first ? b : a;
    const Window still_parent = first_closes_first ? right : left;
    const X11Shot s = shot(still_parent);
    c->table->set_param_normalized(c, param_id(PARAM_POSITION), 0.0);
    EXPECT_TRUE(serve_until([&] { return changed_at_pedal(s, shot(still_parent)) > 100; }, 30000));
    close(still);
    c->table->set_param_normalized(c, param_id(PARAM_POSITION), 0.5);
  }
  x11_host_destroy(&x, left);
  x11_host_destroy(&x, right);
}

// The editor process dies (a crash, a kill): the host goes on, the view closes cleanly, and a
// later open works. The same when the host's window goes first.
TEST_F(X11EditorView, AKilledEditorProcessOrAVanishedParentLeavesTheHostWorking) {
  Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  Vst3PlugView* v = open(parent);
  ASSERT_NE(v, nullptr);
  const std::vector<ChildProcess> kids = census_children();
  ASSERT_EQ(1u, kids.size());
  EXPECT_EQ("yawpa-editor", kids[0].name);
  ASSERT_EQ(0, kill(kids[0].pid, SIGKILL));
  serve(500);
  // Edits and values still go through the controller; the view answers as before.
  c->table->set_param_normalized(c, param_id(PARAM_MIX), 0.25);
  EXPECT_DOUBLE_EQ(0.25, c->table->get_param_normalized(c, param_id(PARAM_MIX)));
  Vst3ViewRect r = {};
  EXPECT_EQ(VST3_OK, v->table->get_size(v, &r));
  EXPECT_EQ(VST3_OK, v->table->on_size(v, &r));
  close(v);
  // Open again, then take the window away under the editor.
  v = open(parent);
  ASSERT_NE(v, nullptr);
  x11_host_destroy(&x, parent);
  serve(1000);
  close(v);
  parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  v = open(parent);
  ASSERT_NE(v, nullptr);
  close(v);
  x11_host_destroy(&x, parent);
}

TEST_F(X11EditorView, WithoutARunLoopTheViewDoesNotAttachAndStartsNothing) {
  const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
  HostFrame bare{&host_frame_table, nullptr};
  Vst3PlugView* v = c->table->create_view(c, "editor");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(VST3_OK, v->table->set_frame(v, reinterpret_cast<Vst3PlugFrame*>(&bare)));
  EXPECT_EQ(VST3_FALSE, v->table->attached(v, reinterpret_cast<void*>(parent), "X11EmbedWindowID"));
  EXPECT_TRUE(census_children().empty());
  EXPECT_TRUE(x11_host_children(&x, parent).empty());
  // The factory's host context is the next place the view looks.
  Vst3PluginFactory* f = m.factory;
  struct Context {
    const Vst3UnknownTable* table;
    HostRunLoop* loop;
  };
  static const Vst3UnknownTable kLoopContext = {
      [](void* self, const uint8_t* iid, void** obj) -> vst3_result {
        *obj = vst3_uid_equal(iid, VST3_IRUNLOOP_IID) ? static_cast<Context*>(self)->loop : nullptr;
        return *obj ? VST3_OK : VST3_NO_INTERFACE;
      },
      fixed_count, fixed_count};
  Context context{&kLoopContext, &loop};
  ASSERT_EQ(VST3_OK, f->table->set_host_context(f, reinterpret_cast<Vst3Unknown*>(&context)));
  EXPECT_EQ(VST3_OK, v->table->attached(v, reinterpret_cast<void*>(parent), "X11EmbedWindowID"));
  EXPECT_FALSE(loop.timers.empty());
  close(v);
  f->table->set_host_context(f, nullptr);
  x11_host_destroy(&x, parent);
}

// A bundle whose editor process is missing, or cannot start (no WebKitGTK on the machine: it
// exits at once), opens no editor; the host keeps its generic view.
TEST_F(X11EditorView, ABundleWithoutAWorkingEditorProcessOpensNothing) {
  namespace fs = std::filesystem;
  const fs::path module = host_module_path();
  const fs::path bundles = fs::path(::testing::TempDir()) / "x11_editor_bundles";
  const std::string arch = module.parent_path().filename().string();
  struct Case {
    const char* name;
    const char* process;  // null: none
  } cases[] = {{"missing", nullptr}, {"failing", "#!/bin/sh\nexit 127\n"}};
  for (const Case& k : cases) {
    const fs::path root = bundles / k.name / "korvo-yawpa.vst3";
    fs::remove_all(root);
    fs::create_directories(root / "Contents" / arch);
    fs::copy(module.parent_path().parent_path() / "Resources", root / "Contents" / "Resources",
             fs::copy_options::recursive);
    fs::copy_file(module, root / "Contents" / arch / module.filename());
    if (k.process) {
      const fs::path p = root / "Contents" / arch / "yawpa-editor";
      std::ofstream(p) << k.process;
      fs::permissions(p, fs::perms::owner_all);
    }
    HostModule other = {};
    ASSERT_TRUE(host_load(&other, (root / "Contents" / arch / module.filename()).c_str())) << host_last_error();
    std::swap(m, other);
    Vst3EditController* own = new_controller();
    std::swap(c, own);
    const Window parent = x11_host_parent(&x, 0, 0, kWidth, kHeight);
    Vst3PlugView* v = c->table->create_view(c, "editor");
    ASSERT_NE(v, nullptr);
    v->table->set_frame(v, reinterpret_cast<Vst3PlugFrame*>(&frame));
    EXPECT_EQ(VST3_FALSE, v->table->attached(v, reinterpret_cast<void*>(parent), "X11EmbedWindowID")) << k.name;
    EXPECT_TRUE(loop.watches.empty() && loop.timers.empty());
    EXPECT_TRUE(census_children().empty()) << k.name;
    EXPECT_EQ(0u, v->table->release(v));
    x11_host_destroy(&x, parent);
    std::swap(c, own);
    controller_delete(own);
    std::swap(m, other);
    host_unload(&other);
  }
}

}  // namespace

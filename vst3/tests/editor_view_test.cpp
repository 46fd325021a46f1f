// The VST3 module's editor as a host opens it: the built bundle installed into a folder of the
// test's (the stand-in browser runtime of the editor tests beside the module, as
// WebView2Loader.dll) and loaded from there through its exports; a host window of the test
// thread as the parent; page messages injected through the stand-in, and what the page is
// sent read from the stand-in's log. The test thread is the host's UI thread: it serves its
// messages while it waits, as hosts do.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "editor/windows/tests/standin/standin_client.h"
#include "host.h"
#include "vst3/vst3_view.h"

namespace {

using namespace standin_client;

// ---- A host: a handler that records and may apply each edit at once ----

struct Edit {
  char kind;
  vst3_param_id id;
  double value;
};

struct Host {
  const Vst3ComponentHandlerTable* table;
  int32_t references;
  std::vector<Edit> edits;
  Vst3EditController* apply_to;  // performEdit answered with setParamNormalized
};

Host* host_of(void* self) { return static_cast<Host*>(self); }
vst3_result VST3_API h_query(void*, const uint8_t*, void** obj) {
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}
uint32_t VST3_API h_add_ref(void* self) { return static_cast<uint32_t>(++host_of(self)->references); }
uint32_t VST3_API h_release(void* self) { return static_cast<uint32_t>(--host_of(self)->references); }
vst3_result VST3_API h_begin(void* self, vst3_param_id id) {
  host_of(self)->edits.push_back({'b', id, 0});
  return VST3_OK;
}
vst3_result VST3_API h_perform(void* self, vst3_param_id id, double value) {
  Host* h = host_of(self);
  h->edits.push_back({'p', id, value});
  if (h->apply_to) h->apply_to->table->set_param_normalized(h->apply_to, id, value);
  return VST3_OK;
}
vst3_result VST3_API h_end(void* self, vst3_param_id id) {
  host_of(self)->edits.push_back({'e', id, 0});
  return VST3_OK;
}
vst3_result VST3_API h_restart(void*, int32_t) { return VST3_OK; }
const Vst3ComponentHandlerTable kHostTable = {h_query, h_add_ref, h_release, h_begin, h_perform, h_end, h_restart};

HWND host_window() {
  return CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 30, 900, 800, nullptr, nullptr,
                         nullptr, nullptr);
}

Vst3ViewRect size_of(Vst3PlugView* v) {
  Vst3ViewRect r = {-1, -1, -1, -1};
  v->table->get_size(v, &r);
  return r;
}

struct EditorView : ::testing::Test {
  HostModule m = {};
  Runtime runtime;
  Vst3EditController* c = nullptr;
  Host handler{&kHostTable, 0, {}, nullptr};
  HWND parent = nullptr;

  void open(const char* module_path, const char* module_folder) {
    ASSERT_TRUE(host_load(&m, module_path)) << module_path << ": " << host_last_error();
    ASSERT_TRUE(runtime.load(module_folder)) << "no stand-in runtime beside " << module_folder;
    runtime.c.configure(0);
    c = controller_new(&m);
    ASSERT_NE(c, nullptr);
    c->table->set_component_handler(c, &handler);
    parent = host_window();
    ASSERT_NE(parent, nullptr);
  }
  void SetUp() override {
    open(windows_path(YAWPA_INSTALLED_BUNDLE "/Contents/x86_64-win/korvo-yawpa.vst3").c_str(),
         windows_path(YAWPA_INSTALLED_BUNDLE "/Contents/x86_64-win").c_str());
  }
  void TearDown() override {
    if (c) controller_delete(c);
    if (parent) DestroyWindow(parent);
    if (runtime.module) FreeLibrary(runtime.module);
    if (m.library) host_unload(&m);
  }
  Vst3PlugView* attached_view() {
    Vst3PlugView* v = c->table->create_view(c, "editor");
    EXPECT_NE(v, nullptr);
    if (v) {
      EXPECT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
    }
    return v;
  }
};

TEST_F(EditorView, OpensSizesClosesAndOpensAgainInTheHostsWindow) {
  Vst3PlugView* v = c->table->create_view(c, "editor");
  ASSERT_NE(v, nullptr);
  Vst3ViewRect r = size_of(v);
  EXPECT_EQ(700, r.right);
  EXPECT_EQ(677, r.bottom);
  EXPECT_EQ(VST3_INVALID_ARGUMENT, v->table->attached(v, parent, "NSView"));
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  r = size_of(v);
  EXPECT_EQ(700, r.right);
  EXPECT_EQ(677, r.bottom);
  EXPECT_EQ(VST3_INVALID_ARGUMENT, v->table->attached(v, parent, "HWND"));
  Vst3ViewRect big = {0, 0, 800, 600};
  EXPECT_EQ(VST3_OK, v->table->on_size(v, &big));
  r = size_of(v);
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(800, r.right);
  EXPECT_EQ(600, r.bottom);
  // The page got every value at once, inputs then outputs, and loaded from Resources.
  EXPECT_EQ(36, runtime.count("post 0 s "));
  EXPECT_EQ(1, runtime.count("post 0 " + value_text('s', 0, 50)));
  EXPECT_EQ(1, runtime.count("post 0 " + value_text('s', 32, 50)));
  EXPECT_EQ(1, runtime.count("Resources\\index.html"));
  EXPECT_EQ(VST3_OK, v->table->removed(v));
  r = size_of(v);
  EXPECT_EQ(700, r.right);
  EXPECT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  EXPECT_EQ(36, runtime.count("post 1 s "));
  EXPECT_EQ(0u, v->table->release(v));
}

// The module at the host's scale, against the stand-in runtime: the sizes are device pixels
// at the factor, and the page, told the factor as the controller's rasterization scale, lays
// out at 700 by 677 CSS pixels whichever factor it is.
TEST_F(EditorView, AtTheHostsScaleThePageKeepsItsCssSize) {
  const struct {
    float factor;
    int32_t width, height;
    const char* told;
  } cases[] = {{1.0f, 700, 677, "put_RasterizationScale 1.000"},
               {1.5f, 1050, 1016, "put_RasterizationScale 1.500"},
               {2.0f, 1400, 1354, "put_RasterizationScale 2.000"}};
  for (const auto& k : cases) {
    runtime.c.configure(0);
    Vst3PlugView* v = c->table->create_view(c, "editor");
    ASSERT_NE(v, nullptr);
    void* face = nullptr;
    ASSERT_EQ(VST3_OK, v->table->query_interface(v, VST3_IPLUGVIEWCONTENTSCALESUPPORT_IID.bytes, &face));
    auto* scale = static_cast<Vst3PlugViewContentScaleSupport*>(face);
    ASSERT_EQ(VST3_OK, scale->table->set_content_scale_factor(scale, k.factor));
    scale->table->release(scale);
    Vst3ViewRect r = size_of(v);
    EXPECT_EQ(k.width, r.right) << k.factor;
    EXPECT_EQ(k.height, r.bottom) << k.factor;
    ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND")) << runtime.log();
    EXPECT_TRUE(pump_until([&] { return runtime.count(k.told) >= 1; })) << k.factor << "\n" << runtime.log();
    Vst3ViewRect offered = {0, 0, k.width, k.height};
    EXPECT_EQ(VST3_OK, v->table->on_size(v, &offered));
    r = size_of(v);
    EXPECT_EQ(k.width, r.right) << k.factor;
    EXPECT_EQ(k.height, r.bottom) << k.factor;
    const std::string log = runtime.log();
    const size_t last = log.rfind("viewport ");
    ASSERT_NE(std::string::npos, last) << log;
    EXPECT_EQ("viewport 700 677", log.substr(last, log.find('\n', last) - last)) << k.factor << "\n" << log;
    EXPECT_EQ(0u, v->table->release(v));
  }
}

TEST_F(EditorView, TwoViewsOfOneControllerBothShowHostValues) {
  Vst3PlugView* a = attached_view();
  Vst3PlugView* b = attached_view();
  c->table->set_param_normalized(c, param_id(PARAM_MIX), 0.25);
  EXPECT_EQ(1, runtime.count("post 0 " + value_text('s', PARAM_MIX, 25)));
  EXPECT_EQ(1, runtime.count("post 1 " + value_text('s', PARAM_MIX, 25)));
  b->table->release(b);
  a->table->release(a);
}

TEST_F(EditorView, PageGesturesBecomeEditsWithNormalizedValues) {
  Vst3PlugView* v = attached_view();
  struct Case {
    uint32_t index;
    float first, last;
    double n_first, n_last;
  } cases[] = {
      {PARAM_POSITION, 10, 42, 0.10, 0.42},
      {PARAM_BYPASS, 1, 0.3f, 1, 0},
      {PARAM_LFO_FREE_RATE, 0.2f, 2.0f, 0, 0.5},
      {PARAM_LFO_SYNC_RATE, 1, 2.5f, 0, 2.0 / 23},
  };
  for (const Case& k : cases) {
    handler.edits.clear();
    ASSERT_TRUE(runtime.send(0, value_text('b', k.index, k.first)));
    ASSERT_TRUE(runtime.send(0, value_text('e', k.index, k.last)));
    ASSERT_EQ(4u, handler.edits.size()) << k.index;
    EXPECT_EQ('b', handler.edits[0].kind);
    EXPECT_NEAR(k.n_first, handler.edits[1].value, 1e-6) << k.index;
    EXPECT_NEAR(k.n_last, handler.edits[2].value, 1e-6) << k.index;
    EXPECT_EQ('e', handler.edits[3].kind);
    for (const Edit& e : handler.edits) EXPECT_EQ(param_id(k.index), e.id);
    EXPECT_NEAR(k.n_last, c->table->get_param_normalized(c, param_id(k.index)), 1e-6) << k.index;
  }
  // A page value that is not a number never reaches the host.
  handler.edits.clear();
  ASSERT_TRUE(runtime.send(0, "s 00000000 7fc00000"));
  EXPECT_TRUE(handler.edits.empty());
  v->table->release(v);
}

TEST_F(EditorView, AnEditTheHostAppliesAtOnceReachesThePageBeforeTheRelayReturns) {
  handler.apply_to = c;
  Vst3PlugView* v = attached_view();
  ASSERT_TRUE(runtime.send(0, value_text('b', PARAM_LFO_SYNC_RATE, 2.6f)));
  const std::string log = runtime.log();
  const size_t applied = log.find("post 0 " + value_text('s', PARAM_LFO_SYNC_RATE, 3));
  ASSERT_NE(std::string::npos, applied) << log;
  // The post came while the message was being handled, before its result.
  EXPECT_LT(applied, log.rfind("message result"));
  ASSERT_TRUE(runtime.send(0, value_text('e', PARAM_LFO_SYNC_RATE, 2.6f)));
  v->table->release(v);
}

TEST_F(EditorView, WithoutAHandlerAGestureChangesNothing) {
  c->table->set_component_handler(c, nullptr);
  Vst3PlugView* v = attached_view();
  const double before = c->table->get_param_normalized(c, param_id(PARAM_MIX));
  ASSERT_TRUE(runtime.send(0, value_text('b', PARAM_MIX, 10)));
  ASSERT_TRUE(runtime.send(0, value_text('e', PARAM_MIX, 10)));
  EXPECT_EQ(before, c->table->get_param_normalized(c, param_id(PARAM_MIX)));
  v->table->release(v);
}

// Page gesture, host, processor, audio, output values, controller, page.
TEST_F(EditorView, AGestureChangesTheSoundAndTheMetersComeBack) {
  HostProcessor p = processor_new(&m);
  ASSERT_NE(p.audio, nullptr);
  processor_start(&p, 48000);
  Vst3PlugView* v = attached_view();
  static HostChanges in, out;
  std::vector<float> input(4096), before(4096), after(4096);
  for (size_t i = 0; i < input.size(); ++i) input[i] = (i % 97) / 48.5f - 1.0f;  // a sawtooth
  auto block = [&](std::vector<float>* audio) {
    changes_init(&out);
    processor_run(&p, {input.data(), audio->data(), 4096, &in, &out, nullptr});
    changes_init(&in);
    // The host passes the processor's output values to the controller.
    for (uint32_t k = PARAM_OUT_POSITION; k <= PARAM_OUT_ENV; ++k) {
      if (const HostQueue* q = changes_find(&out, param_id(k))) c->table->set_param_normalized(c, q->id, q->values[q->count - 1]);
    }
  };
  changes_init(&in);
  for (int i = 0; i < 4; ++i) block(&before);
  ASSERT_TRUE(runtime.send(0, value_text('b', PARAM_POSITION, 90)));
  ASSERT_TRUE(runtime.send(0, value_text('e', PARAM_POSITION, 90)));
  // The host hands the gesture's last edit to the next block.
  for (const Edit& e : handler.edits) {
    if (e.kind == 'p') changes_add(&in, e.id, 0, e.value);
  }
  for (int i = 0; i < 4; ++i) block(&after);
  EXPECT_NE(before, after);
  // The modulated position output reached the page, at the new position.
  EXPECT_NEAR(90.0f, last_posted(runtime.log(), 0, PARAM_OUT_POSITION), 0.5f) << runtime.log();
  v->table->release(v);
  processor_delete(&p);
}

// A bundle installed under a folder named beyond ASCII (a user name like "José" in a
// per-user plug-in folder) opens its editor, with the page from its own Resources. The view
// hands the editor both folders in UTF-8 (vst3_view_folders_beyond_ascii shows it), and the
// editor loads WebView2Loader.dll and the page from their wide forms.
struct EditorViewBeyondAscii : EditorView {
  void SetUp() override {
    open(windows_path(YAWPA_BEYOND_ASCII_BUNDLE "/Contents/x86_64-win/korvo-yawpa.vst3").c_str(),
         windows_path(YAWPA_BEYOND_ASCII_BUNDLE "/Contents/x86_64-win").c_str());
  }
};

TEST_F(EditorViewBeyondAscii, OpensItsEditor) {
  Vst3PlugView* v = c->table->create_view(c, "editor");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(VST3_OK, v->table->attached(v, parent, "HWND")) << runtime.log();
  EXPECT_EQ(1, runtime.count("Jos\xC3\xA9\\korvo-yawpa.vst3\\Contents\\Resources\\index.html")) << runtime.log();
  EXPECT_EQ(36, runtime.count("post 0 s "));
  v->table->release(v);
}

// Without the loader beside the module the editor does not open, and the view stays usable.
TEST(EditorViewWithoutLoader, AttachFailsCleanlyAndHostsFallBack) {
  HostModule m;
  ASSERT_TRUE(host_load(&m, windows_path(YAWPA_BARE_BUNDLE "/Contents/x86_64-win/korvo-yawpa.vst3").c_str()))
      << host_last_error();
  Vst3EditController* c = controller_new(&m);
  HWND parent = host_window();
  Vst3PlugView* v = c->table->create_view(c, "editor");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(VST3_FALSE, v->table->attached(v, parent, "HWND"));
  const Vst3ViewRect r = size_of(v);
  EXPECT_EQ(700, r.right);
  EXPECT_EQ(677, r.bottom);
  EXPECT_EQ(0u, v->table->release(v));
  controller_delete(c);
  DestroyWindow(parent);
  host_unload(&m);
}

}  // namespace

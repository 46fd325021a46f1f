// The editor view against a recording editor (recording_editor.h) whose window lives on a thread
// of its own, inside a parent window of the test's: size bookkeeping, attach and remove, the
// timer, the values pushed to the page, and the page's gestures as the host's handler sees
// them. The controller and view are linked in; a recording handler plays the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "recording_editor.h"
#include "state/state_block.h"
#include "vst3/controller.h"
#include "vst3/factory.h"
#include "vst3/module.h"
#include "vst3/view.h"
#include "vst3/vst3_controller.h"

namespace {

// ---- A handler that records what the host hears ----

struct Call {
  char kind;  // 'b' beginEdit, 'p' performEdit, 'e' endEdit
  vst3_param_id id;
  double value;
  size_t shown_before;  // values the page had been shown when the call came
};

// The table pointer comes first, so the struct's address can be handed out as a component handler.
// The count starts at 0 instead of 1: the test itself holds no reference, so what remains is
// exactly what the controller has taken and not given back.
struct RecordingHandler {
  const Vst3ComponentHandlerTable* table;
  int32_t references;
  std::vector<Call> calls;
  Vst3EditController* echo_to;  // when set, performEdit answers with setParamNormalized
};

RecordingHandler* rec(void* self) { return static_cast<RecordingHandler*>(self); }
// Reads the most recently opened editor, and 0 when there is none. With two views open it
// therefore says nothing about the older one.
size_t shown_now() { return recording_editor.last ? recording_editor.last->shown.size() : 0; }

vst3_result VST3_API rec_query(void*, const uint8_t*, void** obj) {
  *obj = nullptr;
  // The out pointer is cleared before the refusal, so a caller never keeps a stale pointer from an
  // earlier query.
  return VST3_NO_INTERFACE;
}
uint32_t VST3_API rec_add_ref(void* self) { return static_cast<uint32_t>(++rec(self)->references); }
uint32_t VST3_API rec_release(void* self) { return static_cast<uint32_t>(--rec(self)->references); }
vst3_result VST3_API rec_begin(void* self, vst3_param_id id) {
  rec(self)->calls.push_back({'b', id, 0, shown_now()});
  return VST3_OK;
}
vst3_result VST3_API rec_perform(void* self, vst3_param_id id, double value) {
  RecordingHandler* h = rec(self);
  // Recorded before the echo below, so shown_before counts what the page had seen before this edit
  // came back to it. Swapping the two steps would make the count include the echoed value.
  h->calls.push_back({'p', id, value, shown_now()});
  // Re-enters the controller while its own performEdit call is still on the stack, as a host that
  // applies edits synchronously would.
  if (h->echo_to) h->echo_to->table->set_param_normalized(h->echo_to, id, value);
  return VST3_OK;
}
vst3_result VST3_API rec_end(void* self, vst3_param_id id) {
  rec(self)->calls.push_back({'e', id, 0, shown_now()});
  return VST3_OK;
}
vst3_result VST3_API rec_restart(void*, int32_t) { return VST3_OK; }
// The entries are positional, and begin and end have the same signature: swapping them would still
// compile and would only show as wrong call kinds in the gesture tests.
const Vst3ComponentHandlerTable kRecordingTable = {rec_query, rec_add_ref, rec_release, rec_begin,
                                                   rec_perform, rec_end, rec_restart};

// ---- A read-only stream over a block ----

struct BlockStream {
  const Vst3StreamTable* table;
  std::vector<uint8_t> bytes;
  // Never beyond bytes.size(): reads advance by what was left at most, and seeks outside the block
  // are refused. The unsigned subtraction in bs_read depends on this.
  size_t at;
};
BlockStream* bs(void* self) { return static_cast<BlockStream*>(self); }
vst3_result VST3_API bs_read(void* self, void* buffer, int32_t n, int32_t* got) {
  BlockStream* b = bs(self);
  // A negative count reads nothing and a long one is cut to what is left: with 10 bytes, at 8 and
  // n 4, two bytes are copied. The end of the block is reported through the count alone, since the
  // result is VST3_OK even for zero bytes.
  const size_t take = std::min(b->bytes.size() - b->at, static_cast<size_t>(n < 0 ? 0 : n));
  memcpy(buffer, b->bytes.data() + b->at, take);
  b->at += take;
  if (got) *got = static_cast<int32_t>(take);
  return VST3_OK;
}
vst3_result VST3_API bs_write(void*, void*, int32_t, int32_t*) { return VST3_FALSE; }
vst3_result VST3_API bs_seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
  BlockStream* b = bs(self);
  // Mode 0 counts from the start, 1 from the current position, and every other value from the end.
  // In a block of 100 bytes, mode 2 with pos -4 lands on 96.
  const int64_t base = mode == 0 ? 0 : mode == 1 ? static_cast<int64_t>(b->at) : static_cast<int64_t>(b->bytes.size());
  const int64_t to = base + pos;
  // A refused seek leaves the position where it was. Seeking exactly to the size is allowed, and
  // the next read then returns zero bytes.
  if (to < 0 || to > static_cast<int64_t>(b->bytes.size())) return VST3_FALSE;
  b->at = static_cast<size_t>(to);
  if (result) *result = to;
  return VST3_OK;
}
vst3_result VST3_API bs_tell(void* self, int64_t* pos) {
  *pos = static_cast<int64_t>(bs(self)->at);
  return VST3_OK;
}
const Vst3StreamTable kBlockStreamTable = {rec_query, rec_add_ref, rec_release, bs_read, bs_write, bs_seek, bs_tell};

// A block saved with the given input values.
std::vector<uint8_t> saved_block(const float values[PARAM_INPUT_COUNT]) {
  size_t size = 0;
  uint8_t* block = state_block_save("vst3", 48000, values, &size);
  // The block belongs to the caller and came from the C heap, so it is copied into the vector
  // before free.
  std::vector<uint8_t> out(block, block + size);
  free(block);
  return out;
}

// ---- The host's window ----

HWND host_window() {
  // STATIC is a window class that Windows itself registers, so no class or window procedure is
  // needed here. The window belongs to the calling thread, which must destroy it too.
  HWND w = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 30, 900, 800, nullptr, nullptr,
                           nullptr, nullptr);
  return w;
}

struct ViewTest : ::testing::Test {
  Vst3EditController* c = nullptr;
  PluginController* pc = nullptr;
  RecordingHandler handler{&kRecordingTable, 0, {}, nullptr};
  HWND parent = nullptr;

  void SetUp() override {
    // Clears the counters, the last editor and the failure switch left by the previous test; the
    // comparison of created and destroyed in TearDown counts from here.
    recording_editor = RecordingEditorControl{};
    c = static_cast<Vst3EditController*>(controller_create());
    ASSERT_NE(c, nullptr);
    // The same object seen through its own type, so that tests can read plain values and view
    // slots the interface does not show. It holds no reference and dangles as soon as the
    // controller is released.
    pc = reinterpret_cast<PluginController*>(c);
    ASSERT_EQ(VST3_OK, c->table->initialize(c, nullptr));
    // The controller takes its reference on the handler here. The handler is a member of the
    // fixture, so it is still there when TearDown releases the controller.
    c->table->set_component_handler(c, &handler);
    parent = host_window();
    ASSERT_NE(parent, nullptr) << "no window: is there a display?";
  }
  void TearDown() override {
    // Null when creation failed, or when a test has already released the controller and cleared
    // the pointer.
    if (c) {
      c->table->terminate(c);
      c->table->release(c);
    }
    DestroyWindow(parent);
    // Checked after the controller is gone. A test that attaches a view must remove or release it
    // before it ends, or this fails.
    EXPECT_EQ(recording_editor.created, recording_editor.destroyed) << "an editor was left open";
  }
  Vst3PlugView* new_view() { return c->table->create_view(c, "editor"); }
  static Vst3ViewRect size_of(Vst3PlugView* v) {
    // Filled with -1 so that a get_size that reports success without writing is caught: zeros
    // would pass for a valid left and top.
    Vst3ViewRect r = {-1, -1, -1, -1};
    EXPECT_EQ(VST3_OK, v->table->get_size(v, &r));
    return r;
  }
};

void expect_rect(const Vst3ViewRect& r, int32_t right, int32_t bottom) {
  EXPECT_EQ(0, r.left);
  EXPECT_EQ(0, r.top);
  EXPECT_EQ(right, r.right);
  EXPECT_EQ(bottom, r.bottom);
}

RECT window_rect(HWND w) {
  RECT r = {};
  GetWindowRect(w, &r);
  return r;
}

TEST_F(ViewTest, OnlyTheEditorNameGivesAView) {
  // The name must match exactly: a capital, a trailing space or an empty string is enough to be
  // refused.
  for (const char* name : {"", "Editor", "editor ", "other"}) EXPECT_EQ(nullptr, c->table->create_view(c, name)) << name;
  EXPECT_EQ(nullptr, c->table->create_view(c, nullptr));
  Vst3PlugView* v = new_view();
  ASSERT_NE(v, nullptr);
  void* face = nullptr;
  ASSERT_EQ(VST3_OK, v->table->query_interface(v, VST3_IPLUGVIEW_IID.bytes, &face));
  EXPECT_EQ(face, v);
  ASSERT_EQ(VST3_OK, v->table->query_interface(v, VST3_FUNKNOWN_IID.bytes, &face));
  EXPECT_EQ(face, v);
  // face still holds the view from the query before, so the null check below proves that the
  // failed query cleared it.
  EXPECT_EQ(VST3_NO_INTERFACE, v->table->query_interface(v, VST3_IEDITCONTROLLER_IID.bytes, &face));
  EXPECT_EQ(nullptr, face);
  // The view starts with one reference and the two successful queries added one each, making
  // three, so the releases return 2, 1 and 0. The refused query must add none, or the last release
  // would not reach 0.
  EXPECT_EQ(2u, v->table->release(v));
  EXPECT_EQ(1u, v->table->release(v));
  EXPECT_EQ(0u, v->table->release(v));
}

TEST_F(ViewTest, SizeTypesAndAttachmentFollowTheEditor) {
  Vst3PlugView* v = new_view();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(VST3_OK, v->table->is_platform_type_supported(v, "HWND"));
  for (const char* type : {"NSView", "X11EmbedWindowID", "hwnd", ""}) {
    EXPECT_EQ(VST3_FALSE, v->table->is_platform_type_supported(v, type)) << type;
    EXPECT_EQ(VST3_INVALID_ARGUMENT, v->table->attached(v, parent, type)) << type;
  }
  EXPECT_EQ(VST3_FALSE, v->table->is_platform_type_supported(v, nullptr));
  EXPECT_EQ(VST3_INVALID_ARGUMENT, v->table->attached(v, parent, nullptr));
  expect_rect(size_of(v), 700, 677);
  EXPECT_EQ(VST3_INVALID_ARGUMENT, v->table->get_size(v, nullptr));
  Vst3ViewRect big = {0, 0, 800, 600};
  EXPECT_EQ(VST3_FALSE, v->table->on_size(v, &big));  // nothing to size yet
  EXPECT_EQ(VST3_OK, v->table->removed(v));           // never attached: nothing happens
  EXPECT_EQ(0, recording_editor.destroyed);

  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  Editor* e = recording_editor.last;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(1, e->is_child);
  EXPECT_EQ(parent, e->parent);
  expect_rect(size_of(v), 700, 677);
  // A second attach while attached leaves the open editor alone.
  EXPECT_EQ(VST3_INVALID_ARGUMENT, v->table->attached(v, parent, "HWND"));
  EXPECT_EQ(1, recording_editor.created);
  EXPECT_EQ(e, recording_editor.last);

  const RECT before = window_rect(e->web_window);
  EXPECT_EQ(VST3_INVALID_ARGUMENT, v->table->on_size(v, nullptr));
  Vst3ViewRect moved = {10, 20, 810, 620};  // 800 by 600 wherever the host puts it
  EXPECT_EQ(VST3_OK, v->table->on_size(v, &moved));
  const RECT after = window_rect(e->web_window);
  EXPECT_EQ(800, after.right - after.left);
  EXPECT_EQ(600, after.bottom - after.top);
  EXPECT_EQ(before.left, after.left);  // resized, not moved
  EXPECT_EQ(before.top, after.top);
  expect_rect(size_of(v), 800, 600);
  // Below the page's smallest size: the constraint gives the smallest.
  Vst3ViewRect odd = {0, 0, 123, 45};
  EXPECT_EQ(VST3_OK, v->table->check_size_constraint(v, &odd));
  EXPECT_EQ(500, odd.right);
  EXPECT_EQ(480, odd.bottom);
  EXPECT_EQ(VST3_TRUE, v->table->can_resize(v));
  EXPECT_EQ(VST3_OK, v->table->set_frame(v, nullptr));
  EXPECT_EQ(VST3_FALSE, v->table->on_wheel(v, 1.0f));
  EXPECT_EQ(VST3_FALSE, v->table->on_key_down(v, u'a', 0, 0));
  EXPECT_EQ(VST3_FALSE, v->table->on_focus(v, 1));

  EXPECT_EQ(VST3_OK, v->table->removed(v));
  EXPECT_EQ(1, recording_editor.destroyed);
  expect_rect(size_of(v), 700, 677);
  EXPECT_EQ(VST3_FALSE, v->table->on_size(v, &moved));
  // Attached again after removal: a new editor at the default size.
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  EXPECT_EQ(2, recording_editor.created);
  expect_rect(size_of(v), 700, 677);
  // The last release closes an editor that is still open.
  EXPECT_EQ(0u, v->table->release(v));
  EXPECT_EQ(2, recording_editor.destroyed);
}

// The content-scale face: its own pointer, the view's identity and count behind it.
Vst3PlugViewContentScaleSupport* scale_face_of(Vst3PlugView* v) {
  void* face = nullptr;
  EXPECT_EQ(VST3_OK, v->table->query_interface(v, VST3_IPLUGVIEWCONTENTSCALESUPPORT_IID.bytes, &face));
  return static_cast<Vst3PlugViewContentScaleSupport*>(face);
}

TEST_F(ViewTest, TheContentScaleFaceIsTheViewsOwn) {
  Vst3PlugView* v = new_view();
  ASSERT_NE(v, nullptr);
  Vst3PlugViewContentScaleSupport* s = scale_face_of(v);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(static_cast<void*>(s), static_cast<void*>(v));
  void* back = nullptr;
  ASSERT_EQ(VST3_OK, s->table->query_interface(s, VST3_IPLUGVIEW_IID.bytes, &back));
  EXPECT_EQ(back, v);
  ASSERT_EQ(VST3_OK, s->table->query_interface(s, VST3_FUNKNOWN_IID.bytes, &back));
  EXPECT_EQ(back, v);  // one identity whichever face is asked
  // One count for the view, one for each of the three answers, one more now.
  EXPECT_EQ(5u, s->table->add_ref(s));
  for (uint32_t left = 4; left >= 2; --left) EXPECT_EQ(left, s->table->release(s));
  EXPECT_EQ(1u, v->table->release(v));
  EXPECT_EQ(0u, s->table->release(s));
}

// At 1.5 the sizes reported and the smallest accepted are the CSS sizes times 1.5, rounded;
// the editor opens at that size and is told the factor, and later factors too, keeping its
// size in CSS pixels. A factor that is not finite or outside 0.5..4 changes nothing.
TEST_F(ViewTest, AContentScaleFactorScalesTheSizesAndReachesTheEditor) {
  Vst3PlugView* v = new_view();
  ASSERT_NE(v, nullptr);
  Vst3PlugViewContentScaleSupport* s = scale_face_of(v);
  ASSERT_NE(s, nullptr);
  const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f,
                           0.49f, 4.01f, 10.0f, -1.5f};
  for (float f : refused) EXPECT_EQ(VST3_FALSE, s->table->set_content_scale_factor(s, f)) << f;
  expect_rect(size_of(v), 700, 677);

  ASSERT_EQ(VST3_OK, s->table->set_content_scale_factor(s, 1.5f));
  expect_rect(size_of(v), 1050, 1016);
  Vst3ViewRect small = {0, 0, 123, 45};
  EXPECT_EQ(VST3_OK, v->table->check_size_constraint(v, &small));
  EXPECT_EQ(750, small.right);
  EXPECT_EQ(720, small.bottom);
  Vst3ViewRect wide = {0, 0, 2000, 800};  // large enough: left as it is
  EXPECT_EQ(VST3_OK, v->table->check_size_constraint(v, &wide));
  EXPECT_EQ(2000, wide.right);
  EXPECT_EQ(800, wide.bottom);

  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  Editor* e = recording_editor.last;
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::vector<double>{1.5}, e->scales);
  RECT w = window_rect(e->web_window);
  EXPECT_EQ(1050, w.right - w.left);
  EXPECT_EQ(1016, w.bottom - w.top);
  Vst3ViewRect same = {0, 0, 1050, 1016};
  EXPECT_EQ(VST3_OK, v->table->on_size(v, &same));
  expect_rect(size_of(v), 1050, 1016);

  // Refused while open: neither the editor nor the size hears of it.
  for (float f : refused) EXPECT_EQ(VST3_FALSE, s->table->set_content_scale_factor(s, f)) << f;
  EXPECT_EQ(std::vector<double>{1.5}, e->scales);
  expect_rect(size_of(v), 1050, 1016);
  // The host moves the view to a 200 % screen: same CSS size, more device pixels.
  ASSERT_EQ(VST3_OK, s->table->set_content_scale_factor(s, 2.0f));
  EXPECT_EQ((std::vector<double>{1.5, 2.0}), e->scales);
  expect_rect(size_of(v), 1400, 1355);
  small = {0, 0, 123, 45};
  EXPECT_EQ(VST3_OK, v->table->check_size_constraint(v, &small));
  EXPECT_EQ(1000, small.right);
  EXPECT_EQ(960, small.bottom);
  EXPECT_EQ(VST3_OK, v->table->removed(v));
  // Detached: the default size at the last factor.
  expect_rect(size_of(v), 1400, 1354);
  EXPECT_EQ(1u, s->table->release(s));
  EXPECT_EQ(0u, v->table->release(v));
}

// A host that never gives a factor leaves the scale to the editor's window.
TEST_F(ViewTest, WithoutAFactorTheEditorIsToldNone) {
  Vst3PlugView* v = new_view();
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  ASSERT_NE(recording_editor.last, nullptr);
  EXPECT_TRUE(recording_editor.last->scales.empty());
  EXPECT_EQ(0u, v->table->release(v));
}

TEST_F(ViewTest, AFailedEditorLeavesTheViewDetachedAndAttachableAgain) {
  Vst3PlugView* v = new_view();
  recording_editor.fail_create = true;
  // The refused attach must leave no half-attached state: the size stays at the default, on_size
  // still has nothing to act on, and the same view accepts the next attach.
  EXPECT_EQ(VST3_FALSE, v->table->attached(v, parent, "HWND"));
  expect_rect(size_of(v), 700, 677);
  Vst3ViewRect r = {0, 0, 800, 600};
  EXPECT_EQ(VST3_FALSE, v->table->on_size(v, &r));
  recording_editor.fail_create = false;
  EXPECT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  v->table->release(v);
}

TEST_F(ViewTest, TheTimerRunsTheEditorsIdleOnTheHostThread) {
  Vst3PlugView* v = new_view();
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  Editor* e = recording_editor.last;
  // Timer messages are delivered only while this thread pumps its queue. The loop stops at the
  // third idle call, and after 100 rounds at the latest, so a timer that never fires fails the
  // test instead of hanging it.
  for (int i = 0; i < 100 && e->idle_calls < 3; ++i) recording_editor_pump(20);
  EXPECT_GE(e->idle_calls, 3);
  // Windows starts a timer only on a window of the calling thread; one on the editor's window
  // (the editor thread's) would not run here.
  EXPECT_EQ(GetCurrentThreadId(), e->idle_thread);
  v->table->removed(v);
  recording_editor_pump(60);  // a stopped timer no longer reaches the closed editor (ASan-free check: no crash)
  v->table->release(v);
}

// The page's "p " requests reach the user preset store, which saves states as VST3's. A list
// only reads the user's folder (under Wine, the prefix's Documents), so the test changes none.
TEST_F(ViewTest, TheEditorsPresetRequestsGoToTheUserStore) {
  Vst3PlugView* v = new_view();
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  Editor* e = recording_editor.last;
  ASSERT_NE(e->handler.preset_handler, nullptr);
  ASSERT_NE(e->handler.user_data, nullptr);
  EXPECT_STREQ(static_cast<const char*>(e->handler.user_data), "vst3");
  e->handler.preset_handler(e, e->handler.user_data, "list");
  e->handler.preset_handler(e, e->handler.user_data, "delete {\"id\": \"../x.vstpreset\"}");
  ASSERT_EQ(e->presets_sent.size(), 2u);
  EXPECT_EQ(e->presets_sent[0].rfind("list {\"presets\": [", 0), 0u) << e->presets_sent[0];
  EXPECT_EQ(e->presets_sent[1], "error {\"request\": \"delete\", \"reason\": \"invalid id\"}");
  v->table->removed(v);
  v->table->release(v);
}

TEST_F(ViewTest, AttachShowsEveryValueInputsThenOutputs) {
  // Both values are set before a view exists, so the page can learn them only from the attach
  // itself.
  c->table->set_param_normalized(c, param_infos[PARAM_POSITION].id, 0.25);
  c->table->set_param_normalized(c, param_infos[PARAM_OUT_LFO].id, 0.75);
  Vst3PlugView* v = new_view();
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  const auto& shown = recording_editor.last->shown;
  ASSERT_EQ(static_cast<size_t>(PARAM_COUNT), shown.size());
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
    EXPECT_EQ(i, shown[i].first);
    // The controller's plain value is narrowed to float for the page, so the comparison narrows it
    // in the same way.
    EXPECT_EQ(static_cast<float>(pc->plain_values[i]), shown[i].second) << i;
  }
  // Position runs from 0 to 100, so 0.25 becomes 25. The LFO output runs from -1 to 1, so 0.75
  // becomes -1 + 0.75 * 2 = 0.5.
  EXPECT_EQ(25.0f, shown[PARAM_POSITION].second);
  EXPECT_EQ(0.5f, shown[PARAM_OUT_LFO].second);
  v->table->release(v);
}

// The folder of this program in UTF-8, found independently of the module record.
std::string program_folder_utf8() {
  wchar_t wide[4096];
  const DWORD n = GetModuleFileNameW(nullptr, wide, 4096);
  std::wstring path(wide, n);
  // Cuts at the last backslash, which drops the program's file name and the separator with it.
  path.resize(path.rfind(L'\\'));
  // The length -1 makes the count include the terminating null. A four-character ASCII path gives
  // 5, and the last resize takes that null off again, as the string would otherwise compare
  // unequal.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.c_str(), -1, &out[0], bytes, nullptr, nullptr);
  out.resize(static_cast<size_t>(bytes - 1));
  return out;
}

// The module record is this program's here; a copy of the program also runs from a folder
// with a name beyond ASCII, where the folders must come out in UTF-8 for the editor to open.
TEST_F(ViewTest, TheEditorLoadsFromTheModuleFolders) {
  // Must come before the folders are read and before the view attaches, since the view hands these
  // same folders to the editor. The matching detach waits until the view is released.
  ASSERT_TRUE(vst3_module_attach());
  const std::string folder = program_folder_utf8();
  EXPECT_EQ(folder, vst3_module_folder());
  // Resources lies beside the program's folder, not in it: for a folder ending in \a\bin the
  // result ends in \a\Resources.
  EXPECT_EQ(folder.substr(0, folder.rfind('\\')) + "\\Resources", vst3_resources_folder());
  Vst3PlugView* v = new_view();
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  EXPECT_EQ(std::string(vst3_module_folder()), recording_editor.last->loader_dir);
  EXPECT_EQ(std::string(vst3_resources_folder()), recording_editor.last->resources_dir);
  v->table->release(v);
  vst3_module_detach();
}

struct GestureCase {
  const char* what;
  uint32_t index;
  // Begin, set and end each carry a value and each lead to one performEdit. A single entry serves
  // as both begin and end, which is why the one-value cases expect two normalized values.
  std::vector<float> page;         // begin, sets..., end
  std::vector<double> normalized;  // what each performEdit carries
  double stored;                   // the controller's plain value after the gesture
};

// Switches turn on from 0.5. The sync rate has whole steps from 1 to 24, so 2.5 is rounded to 3
// and normalized as (3 - 1) / 23. The free rate is logarithmic: its middle, 0.5, is the geometric
// mean of the ends of its range, here 2 Hz.
const GestureCase kGestures[] = {
    {"position 42", PARAM_POSITION, {10, 42}, {0.10, 0.42}, 42},
    {"position through a drag", PARAM_POSITION, {10, 20, 30, 42}, {0.10, 0.20, 0.30, 0.42}, 42},
    {"bypass 0.3 is off", PARAM_BYPASS, {0.3}, {0, 0}, 0},
    {"bypass 0.5 is on", PARAM_BYPASS, {0.5}, {1, 1}, 1},
    {"lfo on 0.49 is off", PARAM_LFO_ON, {0.49}, {0, 0}, 0},
    {"free rate 2 Hz is the log middle", PARAM_LFO_FREE_RATE, {2.0f}, {0.5, 0.5}, 2.0},
    {"sync rate 2.5 rounds away from zero", PARAM_LFO_SYNC_RATE, {2.5f}, {2.0 / 23, 2.0 / 23}, 3},
    {"sync rate -3 clamps to 1", PARAM_LFO_SYNC_RATE, {-3}, {0, 0}, 1},
    {"mix 250 clamps to 100", PARAM_MIX, {250}, {1, 1}, 100},
    {"lfo output uses its own range", PARAM_OUT_LFO, {0}, {0.5, 0.5}, 0},
};

TEST_F(ViewTest, GesturesBecomeHandlerCallsWithNormalizedValues) {
  Vst3PlugView* v = new_view();
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  for (const GestureCase& g : kGestures) {
    // Each case counts its calls from zero; the plain values, however, carry over from one case to
    // the next.
    handler.calls.clear();
    recording_editor_gesture(recording_editor.last, g.index, g.page);
    const vst3_param_id id = param_infos[g.index].id;
    // beginEdit, performEdit per value, endEdit.
    ASSERT_EQ(g.normalized.size() + 2, handler.calls.size()) << g.what;
    EXPECT_EQ('b', handler.calls.front().kind) << g.what;
    EXPECT_EQ('e', handler.calls.back().kind) << g.what;
    for (size_t i = 0; i < g.normalized.size(); ++i) {
      // Offset by one because the first recorded call is beginEdit.
      const Call& call = handler.calls[i + 1];
      EXPECT_EQ('p', call.kind) << g.what;
      EXPECT_NEAR(g.normalized[i], call.value, 1e-9) << g.what << " step " << i;
    }
    for (const Call& call : handler.calls) EXPECT_EQ(id, call.id) << g.what;
    EXPECT_NEAR(g.stored, pc->plain_values[g.index], 1e-6) << g.what;
  }
  v->table->release(v);
}

TEST_F(ViewTest, PageValuesThatAreNotFiniteOrOutOfTheTableNeverReachTheHost) {
  Vst3PlugView* v = new_view();
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  const double before = pc->plain_values[PARAM_POSITION];
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    // The bad value is sent as begin, set and end, so that each of the three paths has to reject
    // it.
    recording_editor_gesture(recording_editor.last, PARAM_POSITION, {bad, bad, bad});
  }
  // PARAM_COUNT is the first index beyond the table and 0xFFFFFFFF the largest 32-bit one, which
  // would catch a bounds check done with signed numbers.
  recording_editor_gesture(recording_editor.last, PARAM_COUNT, {1, 2});
  recording_editor_gesture(recording_editor.last, 0xFFFFFFFFu, {1, 2});
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(before, pc->plain_values[PARAM_POSITION]);
  // A finite value in a gesture that also carried a NaN still goes through.
  recording_editor_gesture(recording_editor.last, PARAM_POSITION, {std::numeric_limits<float>::quiet_NaN(), 42});
  // The begin carried the NaN and was dropped whole, so no beginEdit came. The end with 42 gives
  // performEdit and endEdit, hence two calls with 0.42 in the first.
  ASSERT_EQ(2u, handler.calls.size());
  EXPECT_NEAR(0.42, handler.calls[0].value, 1e-9);
  EXPECT_EQ('e', handler.calls[1].kind);
  v->table->release(v);
}

TEST_F(ViewTest, WithoutAHandlerAGestureDoesNothing) {
  Vst3PlugView* v = new_view();
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  c->table->set_component_handler(c, nullptr);
  // Replacing the handler with null gives back the reference taken in SetUp; a count above 0 would
  // be a leak.
  EXPECT_EQ(0, handler.references);
  const double before = pc->plain_values[PARAM_MIX];
  recording_editor_gesture(recording_editor.last, PARAM_MIX, {10, 20});
  // The edit is dropped entirely: the controller does not keep a value that no host was told
  // about.
  EXPECT_EQ(before, pc->plain_values[PARAM_MIX]);
  EXPECT_TRUE(handler.calls.empty());
  v->table->release(v);
}

TEST_F(ViewTest, AHostThatAppliesTheEditAtOnceShowsItBeforeTheGestureReturns) {
  handler.echo_to = c;
  Vst3PlugView* v = new_view();
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  Editor* e = recording_editor.last;
  // The attach has already shown every parameter, so the checks below compare against this count
  // rather than zero.
  const size_t pushed = e->shown.size();
  // Calls the callback directly instead of playing a whole gesture, so that the state between
  // begin and end can be examined. 2.6 is rounded to 3 before it reaches the host, and the echo
  // shows that 3 to the page.
  recording_editor.last->callbacks.param_begin(e->callbacks.user_data, PARAM_LFO_SYNC_RATE, 2.6f);
  // performEdit came with nothing new shown; its setParamNormalized showed the applied value
  // at once, while the edit function was still running.
  ASSERT_EQ(2u, handler.calls.size());
  EXPECT_EQ(pushed, handler.calls[1].shown_before);
  ASSERT_EQ(pushed + 1, e->shown.size());
  EXPECT_EQ(PARAM_LFO_SYNC_RATE, e->shown.back().first);
  EXPECT_EQ(3.0f, e->shown.back().second);
  e->callbacks.param_end(e->callbacks.user_data, PARAM_LFO_SYNC_RATE, 2.6f);
  v->table->release(v);
}

TEST_F(ViewTest, EveryOpenViewHearsOfHostValues) {
  Vst3PlugView* a = new_view();
  Vst3PlugView* b = new_view();
  ASSERT_EQ(VST3_OK, a->table->attached(a, parent, "HWND"));
  Editor* ea = recording_editor.last;
  ASSERT_EQ(VST3_OK, b->table->attached(b, parent, "HWND"));
  Editor* eb = recording_editor.last;
  ea->shown.clear();
  eb->shown.clear();
  c->table->set_param_normalized(c, param_infos[PARAM_BYPASS].id, 0.5);
  c->table->set_param_normalized(c, param_infos[PARAM_OUT_LFO].id, 0.75);
  // Sent again, an unchanged output is not shown again; an unchanged input is.
  c->table->set_param_normalized(c, param_infos[PARAM_BYPASS].id, 0.5);
  c->table->set_param_normalized(c, param_infos[PARAM_OUT_LFO].id, 0.75);
  for (Editor* e : {ea, eb}) {
    ASSERT_EQ(3u, e->shown.size());
    EXPECT_EQ(std::make_pair(uint64_t{PARAM_BYPASS}, 1.0f), e->shown[0]);
    EXPECT_EQ(std::make_pair(uint64_t{PARAM_OUT_LFO}, 0.5f), e->shown[1]);
    EXPECT_EQ(std::make_pair(uint64_t{PARAM_BYPASS}, 1.0f), e->shown[2]);
  }
  // A detached view hears nothing and is not disturbed.
  EXPECT_EQ(VST3_OK, b->table->removed(b));
  ea->shown.clear();
  c->table->set_param_normalized(c, param_infos[PARAM_MIX].id, 0.5);
  EXPECT_EQ(1u, ea->shown.size());
  // Released views leave their slot free for the next one.
  b->table->release(b);
  EXPECT_EQ(nullptr, pc->views[1]);
  Vst3PlugView* third = new_view();
  EXPECT_EQ(reinterpret_cast<PluginView*>(third), pc->views[1]);
  EXPECT_EQ(2u, pc->view_count);
  third->table->release(third);
  a->table->release(a);
}

TEST_F(ViewTest, ARestoredStateShowsItsInputsInEveryOpenViewAndARefusedOneNothing) {
  Vst3PlugView* a = new_view();
  Vst3PlugView* b = new_view();
  ASSERT_EQ(VST3_OK, a->table->attached(a, parent, "HWND"));
  Editor* ea = recording_editor.last;
  ASSERT_EQ(VST3_OK, b->table->attached(b, parent, "HWND"));
  Editor* eb = recording_editor.last;
  ea->shown.clear();
  eb->shown.clear();
  float values[PARAM_INPUT_COUNT];
  // The lower end of each range is a valid input, so the block is accepted. The two values set
  // afterwards make a mix-up of indices visible.
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) values[i] = static_cast<float>(param_range(i)->min);
  values[PARAM_POSITION] = 64;
  values[PARAM_LFO_SYNC_RATE] = 7;
  BlockStream good = {&kBlockStreamTable, saved_block(values), 0};
  ASSERT_EQ(VST3_OK, c->table->set_component_state(c, reinterpret_cast<Vst3Stream*>(&good)));
  for (Editor* e : {ea, eb}) {
    // A restored state pushes the inputs alone, in index order; outputs are not part of the block
    // and are not shown again.
    ASSERT_EQ(static_cast<size_t>(PARAM_INPUT_COUNT), e->shown.size());
    for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
      EXPECT_EQ(i, e->shown[i].first);
      EXPECT_EQ(values[i], e->shown[i].second) << i;
    }
  }
  // A block cut short is refused: nothing changes, nobody is shown anything.
  BlockStream cut = {&kBlockStreamTable, saved_block(values), 0};
  // Half the bytes still form a readable stream, so the refusal has to come from checking the
  // block and not from a failed read.
  cut.bytes.resize(cut.bytes.size() / 2);
  ea->shown.clear();
  EXPECT_EQ(VST3_FALSE, c->table->set_component_state(c, reinterpret_cast<Vst3Stream*>(&cut)));
  EXPECT_TRUE(ea->shown.empty());
  a->table->release(a);
  b->table->release(b);
}

TEST_F(ViewTest, AViewThatOutlivesItsControllerNoLongerUsesIt) {
  Vst3PlugView* v = new_view();
  ASSERT_EQ(VST3_OK, v->table->attached(v, parent, "HWND"));
  Editor* e = recording_editor.last;
  c->table->terminate(c);
  c->table->release(c);
  // Keeps TearDown from terminating and releasing the controller a second time. From here on pc
  // points at a released object and must not be used.
  c = nullptr;
  // The editor is still open and its page can still send gestures; the view must have let go of
  // the controller by now, or this would reach a released object.
  recording_editor_gesture(e, PARAM_POSITION, {1, 2});
  EXPECT_TRUE(handler.calls.empty());
  // The view's own reference kept it alive past the controller. This last release closes the
  // editor, which TearDown's count requires.
  v->table->release(v);
}

}  // namespace

// The editor view's IPlugView face and the edit functions behind the page's gestures. The
// host calls every operation on its UI thread, which is also the thread the editor calls the
// edit functions on, so the controller and its handler are used here without a lock. What
// differs between the platforms is the parent's platform type and what drives the editor's
// idle work (view_idle.h); sizes go through the editor on both.
#include "vst3/view.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dsp/params.h"
#include "editor/editor.h"
#include "vst3/controller.h"
#include "vst3/module.h"
#include "vst3/vst3_controller.h"
#if defined(YAWPA_VST3_NEWS)
#include "news/news_store.h"
#endif
#if defined(YAWPA_VST3_PRESETS)
#include "presets/preset_store.h"
#endif

namespace {

#if defined(_WIN32)
constexpr const char* kPlatformType = VST3_PLATFORM_TYPE_HWND;
#else
constexpr const char* kPlatformType = VST3_PLATFORM_TYPE_X11;
#endif

PluginView* view_of(void* self) { return static_cast<PluginView*>(self); }

// The content-scale face is the view's second word; its functions get that word's address.
PluginView* view_of_scale_face(void* self) {
  return reinterpret_cast<PluginView*>(static_cast<char*>(self) - offsetof(PluginView, scale_support));
}

// A CSS-pixel side in device pixels at the view's scale.
int32_t scaled(const PluginView* v, int32_t css) { return static_cast<int32_t>(std::lround(css * v->scale)); }

// ---- Editor callbacks [host UI thread] ----

const char* loader_dir(void*) { return vst3_module_folder(); }
const char* resources_dir(void*) { return vst3_resources_folder(); }

// Stops the idle calls and closes the editor; the idle calls always go first, so that they
// never run with an editor that is gone.
void view_close(PluginView* v) {
  if (!v->editor) return;
  view_idle_stop(v);
  editor_destroy(v->editor);
  v->editor = nullptr;
}

// Every value the controller holds, inputs then outputs, so the page starts in step.
void view_push_all(PluginView* v) {
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) editor_set_value(v->editor, i, static_cast<float>(v->controller->plain_values[i]));
}

vst3_result view_attach(PluginView* v, void* parent) {
  // The preset store's handler takes the format's name as its data: the state block it
  // writes says which format saved it.
  static const EditorMessageHandler kStores = {
      const_cast<char*>("vst3"),
#if defined(YAWPA_VST3_NEWS)
      news_store_handle_message,
#else
      nullptr,
#endif
#if defined(YAWPA_VST3_PRESETS)
      preset_store_handle_message,
#else
      nullptr,
#endif
  };
  // VST3 gives a plug-in no log: the editor writes to the debugger's output.
  const EditorCallbacks callbacks = {v, "vst3", loader_dir, resources_dir, view_param_begin, view_param_set,
                                     view_param_end, nullptr};
  // Without a way to run idle work no gesture could reach the host: no editor then.
  if (!view_idle_prepare(v)) return VST3_FALSE;
  const bool any_store = kStores.handler || kStores.preset_handler;
  // The parameters only, without the MIDI pedal's status the other formats add: here the host
  // turns the pedal into automation of the position through the MIDI mapping, and the
  // processor cannot tell it from any other automation, so the page's indicator stays off.
  v->editor = editor_create(1, parent, &callbacks, any_store ? &kStores : nullptr, scaled(v, VIEW_DEFAULT_WIDTH),
                            scaled(v, VIEW_DEFAULT_HEIGHT), PARAM_COUNT);
  if (!v->editor || !view_idle_start(v)) {
    view_idle_stop(v);
    if (v->editor) editor_destroy(v->editor);
    v->editor = nullptr;
    return VST3_FALSE;
  }
  // Without the host's factor the editor takes its window's DPI itself.
  if (v->host_scale) editor_set_scale(v->editor, v->scale);
  if (v->controller) view_push_all(v);
  return VST3_OK;
}

// ---- Edits [host UI thread] ----

enum class Edit { Begin, Set, End };

void view_edit(void* self, uint32_t index, float x, Edit kind) {
  PluginView* v = view_of(self);
  PluginController* c = v->controller;
  // A value the page made up (NaN, infinity) would become a NaN performEdit.
  if (!c || index >= PARAM_COUNT || !std::isfinite(x)) return;
  Vst3ComponentHandler* h = c->component_handler;
  if (!h) return;
  const double plain = param_condition(index, static_cast<double>(x));
  c->plain_values[index] = plain;
  const vst3_param_id id = param_infos[index].id;
  const double normalized = param_to_normalized(index, plain);
  if (kind == Edit::Begin) h->table->begin_edit(h, id);
  h->table->perform_edit(h, id, normalized);
  if (kind == Edit::End) h->table->end_edit(h, id);
}

// ---- IPlugView [host UI thread] ----

vst3_result VST3_API view_query_interface(void* self, const uint8_t* iid, void** obj) {
  if (!obj) return VST3_INVALID_ARGUMENT;
  PluginView* v = view_of(self);
  if (iid && (vst3_uid_equal(iid, VST3_FUNKNOWN_IID) || vst3_uid_equal(iid, VST3_IPLUGVIEW_IID))) {
    ++v->reference_count;
    *obj = self;
    return VST3_OK;
  }
  if (iid && vst3_uid_equal(iid, VST3_IPLUGVIEWCONTENTSCALESUPPORT_IID)) {
    ++v->reference_count;
    *obj = view_scale_face(v);
    return VST3_OK;
  }
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}

uint32_t VST3_API view_add_ref(void* self) { return static_cast<uint32_t>(++view_of(self)->reference_count); }

uint32_t VST3_API view_release(void* self) {
  PluginView* v = view_of(self);
  const int32_t left = --v->reference_count;
  if (left == 0) {
    view_close(v);
    if (v->controller) controller_forget_view(v->controller, v);
    free(v);
  }
  return static_cast<uint32_t>(left);
}

bool is_supported(const char* type) { return type && strcmp(type, kPlatformType) == 0; }

vst3_result VST3_API view_is_platform_type_supported(void*, const char* type) {
  return is_supported(type) ? VST3_OK : VST3_FALSE;
}

// parent: an HWND on Windows, the X11 window's id itself on Linux.
vst3_result VST3_API view_attached(void* self, void* parent, const char* type) {
  PluginView* v = view_of(self);
  if (!is_supported(type) || v->editor) return VST3_INVALID_ARGUMENT;
  return view_attach(v, parent);
}

vst3_result VST3_API view_removed(void* self) {
  view_close(view_of(self));
  return VST3_OK;
}

vst3_result VST3_API view_on_wheel(void*, float) { return VST3_FALSE; }
// The host keeps the keys it offers: the page takes only those of a control the keyboard
// reached, which come to the browser control, never through here. [UI thread]
vst3_result VST3_API view_on_key(void*, vst3_char16, int16_t, int16_t) { return VST3_FALSE; }
vst3_result VST3_API view_on_focus(void*, vst3_bool) { return VST3_FALSE; }

// The editor window's size while it has one, else the default size at the view's scale.
vst3_result VST3_API view_get_size(void* self, Vst3ViewRect* rect) {
  if (!rect) return VST3_INVALID_ARGUMENT;
  PluginView* v = view_of(self);
  *rect = Vst3ViewRect{0, 0, 0, 0};
  int32_t width = 0, height = 0;
  if (v->editor && editor_get_size(v->editor, &width, &height)) {
    rect->right = width;
    rect->bottom = height;
  }
  if (rect->right <= 0 || rect->bottom <= 0)
    *rect = Vst3ViewRect{0, 0, scaled(v, VIEW_DEFAULT_WIDTH), scaled(v, VIEW_DEFAULT_HEIGHT)};
  return VST3_OK;
}

vst3_result VST3_API view_on_size(void* self, Vst3ViewRect* rect) {
  if (!rect) return VST3_INVALID_ARGUMENT;
  PluginView* v = view_of(self);
  if (!v->editor) return VST3_FALSE;
  // A host's rectangle may be anything: the width and height are formed in 64 bits, and the
  // editor ignores sizes outside its range.
  const int64_t width = int64_t(rect->right) - rect->left, height = int64_t(rect->bottom) - rect->top;
  if (width >= 1 && height >= 1 && width <= EDITOR_MAX_SIDE && height <= EDITOR_MAX_SIDE) {
    editor_set_size(v->editor, static_cast<int32_t>(width), static_cast<int32_t>(height));
  }
  return VST3_OK;
}

vst3_result VST3_API view_set_frame(void* self, Vst3PlugFrame* frame) {
  view_of(self)->frame = frame;
  return VST3_OK;
}

vst3_result VST3_API view_can_resize(void*) { return VST3_TRUE; }

// One side of a host's rectangle made a side the page supports, from the editor's smallest
// to its largest; formed in 64 bits, as a host's rectangle may be anything. Its low edge is
// kept, moved back only where the high edge would not fit in 32 bits.
void span_within(int32_t* low, int32_t* high, int32_t smallest) {
  int64_t side = int64_t(*high) - *low;
  side = side < smallest ? smallest : side > EDITOR_MAX_SIDE ? EDITOR_MAX_SIDE : side;
  if (int64_t(*low) + side > INT32_MAX) *low = static_cast<int32_t>(INT32_MAX - side);
  *high = static_cast<int32_t>(*low + side);
}

// The nearest size the page supports: below 500 by 480 CSS pixels (times the view's scale in
// device pixels) its text and targets would be too small, so a smaller rectangle grows to
// that. The host asks this before a resize it lets the user make; onSize still applies
// whatever the host then gives. [host UI thread]
vst3_result VST3_API view_check_size_constraint(void* self, Vst3ViewRect* rect) {
  if (!rect) return VST3_INVALID_ARGUMENT;
  const PluginView* v = view_of(self);
  span_within(&rect->left, &rect->right, scaled(v, EDITOR_MIN_WIDTH));
  span_within(&rect->top, &rect->bottom, scaled(v, EDITOR_MIN_HEIGHT));
  return VST3_OK;
}

// ---- IPlugViewContentScaleSupport [host UI thread] ----

vst3_result VST3_API scale_query_interface(void* self, const uint8_t* iid, void** obj) {
  return view_query_interface(view_of_scale_face(self), iid, obj);
}
uint32_t VST3_API scale_add_ref(void* self) { return view_add_ref(view_of_scale_face(self)); }
uint32_t VST3_API scale_release(void* self) { return view_release(view_of_scale_face(self)); }

// An open editor keeps its size in CSS pixels when the factor changes: the window grows or
// shrinks by the ratio, within what the page supports, and the host's frame is asked for the
// new size first (a host that refuses keeps its window, and ours with it).
void view_rescale(PluginView* v, double from) {
  int32_t width = 0, height = 0;
  if (!editor_get_size(v->editor, &width, &height)) return;
  Vst3ViewRect rect{0, 0, static_cast<int32_t>(std::lround(width * (v->scale / from))),
                    static_cast<int32_t>(std::lround(height * (v->scale / from)))};
  view_check_size_constraint(v, &rect);
  if (rect.right == width && rect.bottom == height) return;
  if (v->frame && v->frame->table->resize_view(v->frame, view_face(v), &rect) != VST3_OK) return;
  editor_set_size(v->editor, rect.right, rect.bottom);
}

// The screen's scale as the host knows it (1.5 at 150 %). A factor that is not finite or
// outside 0.5..4 is refused and changes nothing; otherwise the sizes reported and accepted
// from now on are device pixels at that factor, and an open editor is told it.
vst3_result VST3_API view_set_content_scale_factor(void* self, float factor) {
  PluginView* v = view_of_scale_face(self);
  if (!std::isfinite(factor) || factor < VIEW_MIN_SCALE || factor > VIEW_MAX_SCALE) return VST3_FALSE;
  const double from = v->scale;
  v->scale = factor;
  v->host_scale = true;
  if (!v->editor) return VST3_OK;
  editor_set_scale(v->editor, v->scale);
  if (v->scale != from) view_rescale(v, from);
  return VST3_OK;
}

const Vst3PlugViewContentScaleSupportTable kScaleSupportTable = {
    scale_query_interface,          // 0 queryInterface
    scale_add_ref,                  // 1 addRef
    scale_release,                  // 2 release
    view_set_content_scale_factor,  // 3 setContentScaleFactor
};

const Vst3PlugViewTable kPlugViewTable = {
    view_query_interface,             // 0 queryInterface
    view_add_ref,                     // 1 addRef
    view_release,                     // 2 release
    view_is_platform_type_supported,  // 3 isPlatformTypeSupported
    view_attached,                    // 4 attached
    view_removed,                     // 5 removed
    view_on_wheel,                    // 6 onWheel
    view_on_key,                      // 7 onKeyDown
    view_on_key,                      // 8 onKeyUp
    view_get_size,                    // 9 getSize
    view_on_size,                     // 10 onSize
    view_on_focus,                    // 11 onFocus
    view_set_frame,                   // 12 setFrame
    view_can_resize,                  // 13 canResize
    view_check_size_constraint,       // 14 checkSizeConstraint
};

}  // namespace

void view_param_begin(void* view, uint32_t index, float value) { view_edit(view, index, value, Edit::Begin); }
void view_param_set(void* view, uint32_t index, float value) { view_edit(view, index, value, Edit::Set); }
void view_param_end(void* view, uint32_t index, float value) { view_edit(view, index, value, Edit::End); }

PluginView* view_create(PluginController* controller) {
  void* memory = calloc(1, sizeof(PluginView));
  if (!memory) return nullptr;
  PluginView* v = new (memory) PluginView();
  v->plug_view = &kPlugViewTable;
  v->scale_support = &kScaleSupportTable;
  v->reference_count = 1;
  v->scale = 1;
  v->controller = controller;
  return v;
}

Vst3PlugView* view_face(PluginView* view) { return reinterpret_cast<Vst3PlugView*>(view); }

Vst3PlugViewContentScaleSupport* view_scale_face(PluginView* view) {
  return reinterpret_cast<Vst3PlugViewContentScaleSupport*>(&view->scale_support);
}

void view_show_value(PluginView* view, uint32_t index, float value) {
  if (view->editor) editor_set_value(view->editor, index, value);
}

void view_lose_controller(PluginView* view) { view->controller = nullptr; }

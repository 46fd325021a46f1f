// The editor view's IPlugView face and the edit functions behind the page's gestures. The
// host calls every operation on its UI thread, which is also the thread the editor calls the
// edit functions on, so the controller and its handler are used here without a lock.
#include "vst3/view.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "dsp/params.h"
#include "editor/editor.h"
#include "vst3/controller.h"
#include "vst3/module.h"
#include "vst3/vst3_controller.h"
#if defined(YAWPA_VST3_NEWS)
#include "news/news_store.h"
#endif

namespace {

constexpr UINT TIMER_PERIOD_MS = 20;
// SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER: a size change only.
constexpr UINT RESIZE_FLAGS = 0x216;

PluginView* view_of(void* self) { return static_cast<PluginView*>(self); }

HWND editor_window(Editor* editor) { return static_cast<HWND>(editor_web_window(editor)); }

// ---- Editor callbacks [host UI thread] ----

const char* loader_dir(void*) { return vst3_module_folder(); }
const char* resources_dir(void*) { return vst3_resources_folder(); }

// The timer's id is the view's address.
void CALLBACK view_timer(HWND, UINT, UINT_PTR id, DWORD) {
  PluginView* v = reinterpret_cast<PluginView*>(id);
  if (v->editor) editor_idle(v->editor);
}

// Stops the timer and closes the editor; the timer always goes first, so that it never runs
// with an editor that is gone.
void view_close(PluginView* v) {
  if (!v->editor) return;
  if (v->timer_window) {
    KillTimer(static_cast<HWND>(v->timer_window), v->timer_id);
    DestroyWindow(static_cast<HWND>(v->timer_window));
  }
  v->timer_window = nullptr;
  v->timer_id = 0;
  editor_destroy(v->editor);
  v->editor = nullptr;
}

// The 20 ms timer lives on a hidden message-only window that this thread creates: Windows
// starts a timer only on a window of the calling thread, and the editor's own window belongs
// to the editor thread. A system window class needs no registration.
bool view_start_timer(PluginView* v) {
  HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!w) return false;
  const UINT_PTR id = SetTimer(w, reinterpret_cast<UINT_PTR>(v), TIMER_PERIOD_MS, view_timer);
  if (!id) {
    DestroyWindow(w);
    return false;
  }
  v->timer_window = w;
  v->timer_id = id;
  return true;
}

// Every value the controller holds, inputs then outputs, so the page starts in step.
void view_push_all(PluginView* v) {
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) editor_set_value(v->editor, i, static_cast<float>(v->controller->plain_values[i]));
}

vst3_result view_attach(PluginView* v, void* parent) {
  static const EditorMessageHandler kNews = {
      nullptr,
#if defined(YAWPA_VST3_NEWS)
      news_store_handle_message,
#else
      nullptr,
#endif
  };
  const EditorCallbacks callbacks = {v, "vst3", loader_dir, resources_dir, view_param_begin, view_param_set,
                                     view_param_end};
  v->editor = editor_create(1, parent, &callbacks, kNews.handler ? &kNews : nullptr, VIEW_DEFAULT_WIDTH,
                            VIEW_DEFAULT_HEIGHT, PARAM_COUNT);
  if (!v->editor) return VST3_FALSE;
  if (!view_start_timer(v)) {
    editor_destroy(v->editor);
    v->editor = nullptr;
    return VST3_FALSE;
  }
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
  if (iid && (vst3_uid_equal(iid, VST3_FUNKNOWN_IID) || vst3_uid_equal(iid, VST3_IPLUGVIEW_IID))) {
    ++view_of(self)->reference_count;
    *obj = self;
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

bool is_hwnd(const char* type) { return type && strcmp(type, VST3_PLATFORM_TYPE_HWND) == 0; }

vst3_result VST3_API view_is_platform_type_supported(void*, const char* type) {
  return is_hwnd(type) ? VST3_OK : VST3_FALSE;
}

vst3_result VST3_API view_attached(void* self, void* parent, const char* type) {
  PluginView* v = view_of(self);
  if (!is_hwnd(type) || v->editor) return VST3_INVALID_ARGUMENT;
  return view_attach(v, parent);
}

vst3_result VST3_API view_removed(void* self) {
  view_close(view_of(self));
  return VST3_OK;
}

vst3_result VST3_API view_on_wheel(void*, float) { return VST3_FALSE; }
vst3_result VST3_API view_on_key(void*, vst3_char16, int16_t, int16_t) { return VST3_FALSE; }
vst3_result VST3_API view_on_focus(void*, vst3_bool) { return VST3_FALSE; }

// The editor window's size while it has one, else the default size.
vst3_result VST3_API view_get_size(void* self, Vst3ViewRect* rect) {
  if (!rect) return VST3_INVALID_ARGUMENT;
  PluginView* v = view_of(self);
  *rect = Vst3ViewRect{0, 0, 0, 0};
  RECT r;
  if (v->editor && GetWindowRect(editor_window(v->editor), &r)) {
    rect->right = r.right - r.left;
    rect->bottom = r.bottom - r.top;
  }
  if (rect->right <= 0 || rect->bottom <= 0) *rect = Vst3ViewRect{0, 0, VIEW_DEFAULT_WIDTH, VIEW_DEFAULT_HEIGHT};
  return VST3_OK;
}

vst3_result VST3_API view_on_size(void* self, Vst3ViewRect* rect) {
  if (!rect) return VST3_INVALID_ARGUMENT;
  PluginView* v = view_of(self);
  if (!v->editor) return VST3_FALSE;
  SetWindowPos(editor_window(v->editor), nullptr, 0, 0, rect->right - rect->left, rect->bottom - rect->top,
               RESIZE_FLAGS);
  return VST3_OK;
}

vst3_result VST3_API view_set_frame(void* self, Vst3PlugFrame* frame) {
  view_of(self)->frame = frame;
  return VST3_OK;
}

vst3_result VST3_API view_can_resize(void*) { return VST3_TRUE; }

// Every size is accepted as it is.
vst3_result VST3_API view_check_size_constraint(void*, Vst3ViewRect*) { return VST3_OK; }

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
  v->reference_count = 1;
  v->controller = controller;
  return v;
}

Vst3PlugView* view_face(PluginView* view) { return reinterpret_cast<Vst3PlugView*>(view); }

void view_show_value(PluginView* view, uint32_t index, float value) {
  if (view->editor) editor_set_value(view->editor, index, value);
}

void view_lose_controller(PluginView* view) { view->controller = nullptr; }

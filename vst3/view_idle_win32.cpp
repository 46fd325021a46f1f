// The view's idle timer on Windows: a 20 ms window timer on a hidden message-only window of
// the host thread. Windows starts a timer only on a window of the calling thread, and the
// editor's own window belongs to the editor thread.
#include "vst3/view_idle.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "editor/editor.h"
#include "vst3/view.h"

namespace {

// The timer's id is the view's address.
void CALLBACK view_timer(HWND, UINT, UINT_PTR id, DWORD) {
  PluginView* v = reinterpret_cast<PluginView*>(id);
  if (v->editor) editor_idle(v->editor);
}

}  // namespace

bool view_idle_prepare(PluginView*) { return true; }

// A system window class needs no registration.
bool view_idle_start(PluginView* v) {
  HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!w) return false;
  const UINT_PTR id = SetTimer(w, reinterpret_cast<UINT_PTR>(v), VIEW_IDLE_PERIOD_MS, view_timer);
  if (!id) {
    DestroyWindow(w);
    return false;
  }
  v->idle.timer_window = w;
  v->idle.timer_id = id;
  return true;
}

void view_idle_stop(PluginView* v) {
  if (v->idle.timer_window) {
    KillTimer(static_cast<HWND>(v->idle.timer_window), v->idle.timer_id);
    DestroyWindow(static_cast<HWND>(v->idle.timer_window));
  }
  v->idle.timer_window = nullptr;
  v->idle.timer_id = 0;
}

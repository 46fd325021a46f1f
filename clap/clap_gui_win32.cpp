// The editor's tick on Windows: the host's timer-support where offered (it knows its own main
// thread best), else a 20 ms window timer on a hidden message-only window of the main thread.
// Windows starts a timer only on a window of the calling thread, and the editor's own window
// belongs to the editor thread. The page's gestures need no tick here: the editor relays them
// to the main thread through its own window there.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "clap/clap_gui.h"
#include "clap/clap_gui_record.h"
#include "editor/editor.h"

namespace {

bool has_timers(const ClapPlugin* p) {
  const clap_host_timer_support* t = p->host_timer_support;
  return t && t->register_timer && t->unregister_timer;
}

// [main thread] Only our own timer ticks: a host may run others' timers through the same call.
void CLAP_ABI on_timer(const clap_plugin* face, clap_id timer_id) {
  ClapGui* g = clap_plugin_from(face)->gui;
  if (g && g->idle.host_timer_on && timer_id == g->idle.host_timer) clap_gui_tick(g);
}

const clap_plugin_timer_support kTimerSupport = {on_timer};

// [main thread] Our own timer's id is the gui's address.
void CALLBACK own_timer(HWND, UINT, UINT_PTR id, DWORD) { clap_gui_tick(reinterpret_cast<ClapGui*>(id)); }

// A system window class needs no registration.
bool start_own_timer(ClapGui* gui) {
  HWND w = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!w) return false;
  const UINT_PTR id = SetTimer(w, reinterpret_cast<UINT_PTR>(gui), CLAP_GUI_TICK_MS, own_timer);
  if (!id) {
    DestroyWindow(w);
    return false;
  }
  gui->idle.timer_window = w;
  gui->idle.own_timer = id;
  return true;
}

}  // namespace

const void* clap_gui_timer_support_extension(void) { return &kTimerSupport; }
// No descriptors on Windows: the host is not asked to watch any.
const void* clap_gui_posix_fd_support_extension(void) { return nullptr; }

bool clap_gui_idle_possible(const ClapPlugin*) { return true; }

// A host whose timer-support refuses gets our own timer instead.
bool clap_gui_idle_start(ClapGui* gui) {
  const ClapPlugin* p = gui->plugin;
  clap_id id = CLAP_INVALID_ID;
  if (has_timers(p) && p->host_timer_support->register_timer(p->host, CLAP_GUI_TICK_MS, &id)) {
    gui->idle.host_timer = id;
    gui->idle.host_timer_on = true;
    return true;
  }
  return start_own_timer(gui);
}

void clap_gui_idle_stop(ClapGui* gui) {
  const ClapPlugin* p = gui->plugin;
  if (gui->idle.host_timer_on) p->host_timer_support->unregister_timer(p->host, gui->idle.host_timer);
  if (gui->idle.timer_window) {
    KillTimer(static_cast<HWND>(gui->idle.timer_window), gui->idle.own_timer);
    DestroyWindow(static_cast<HWND>(gui->idle.timer_window));
  }
  gui->idle.host_timer_on = false;
  gui->idle.timer_window = nullptr;
  gui->idle.own_timer = 0;
}

// The editor's window is a child of the host's, owned by the editor thread: an asynchronous
// show never waits for that thread. The window keeps its browser and page while hidden.
void clap_gui_show_window(ClapGui* gui, bool visible) {
  HWND w = static_cast<HWND>(editor_web_window(gui->editor));
  if (w) ShowWindowAsync(w, visible ? SW_SHOWNA : SW_HIDE);
}

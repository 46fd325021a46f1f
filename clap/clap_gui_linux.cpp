// The editor's tick on Linux, where a plug-in has no event loop of its own: the host's
// timer-support runs it every 20 ms, and the host's posix-fd-support (where offered) runs the
// editor's idle work as soon as its wake descriptor is readable, so that a gesture reaches the
// host without waiting for a tick. Both call back on the host's main thread.

#include "clap/clap_gui.h"
#include "clap/clap_gui_record.h"
#include "editor/editor.h"

namespace {

bool has_timers(const ClapPlugin* p) {
  const clap_host_timer_support* t = p->host_timer_support;
  return t && t->register_timer && t->unregister_timer;
}

bool has_fds(const ClapPlugin* p) {
  const clap_host_posix_fd_support* f = p->host_posix_fd_support;
  return f && f->register_fd && f->unregister_fd;
}

// [main thread] Only our own timer ticks: a host may run others' timers through the same call.
void CLAP_ABI on_timer(const clap_plugin* face, clap_id timer_id) {
  ClapGui* g = clap_plugin_from(face)->gui;
  if (g && g->idle.host_timer_on && timer_id == g->idle.host_timer) clap_gui_tick(g);
}

// [main thread] Level-triggered: editor_idle empties the descriptor, so it stops firing.
void CLAP_ABI on_fd(const clap_plugin* face, int fd, uint32_t) {
  ClapGui* g = clap_plugin_from(face)->gui;
  if (g && g->editor && g->idle.fd >= 0 && fd == g->idle.fd) editor_idle(g->editor);
}

const clap_plugin_timer_support kTimerSupport = {on_timer};
const clap_plugin_posix_fd_support kFdSupport = {on_fd};

}  // namespace

const void* clap_gui_timer_support_extension(void) { return &kTimerSupport; }
const void* clap_gui_posix_fd_support_extension(void) { return &kFdSupport; }

// Without a main-thread hook of the host's the page's gestures would wait in the editor for
// ever: they reach the host only from editor_idle, on the main thread. The descriptor alone
// would do, but a host offering it without timers is unheard of, and the values the page shows
// are polled on the timer.
bool clap_gui_idle_possible(const ClapPlugin* plugin) { return has_timers(plugin); }

bool clap_gui_idle_start(ClapGui* gui) {
  const ClapPlugin* p = gui->plugin;
  if (!has_timers(p)) return false;
  clap_id id = CLAP_INVALID_ID;
  if (!p->host_timer_support->register_timer(p->host, CLAP_GUI_TICK_MS, &id)) return false;
  gui->idle.host_timer = id;
  gui->idle.host_timer_on = true;
  // The descriptor is a help, not a need: the tick runs editor_idle too.
  const int fd = editor_wake_fd(gui->editor);
  if (fd >= 0 && has_fds(p) && p->host_posix_fd_support->register_fd(p->host, fd, CLAP_POSIX_FD_READ)) {
    gui->idle.fd = fd;
  }
  return true;
}

void clap_gui_idle_stop(ClapGui* gui) {
  const ClapPlugin* p = gui->plugin;
  if (gui->idle.host_timer_on) p->host_timer_support->unregister_timer(p->host, gui->idle.host_timer);
  if (gui->idle.fd >= 0) p->host_posix_fd_support->unregister_fd(p->host, gui->idle.fd);
  gui->idle.host_timer_on = false;
  gui->idle.fd = -1;
}

// The editor's window lives inside the host's, which the host maps and unmaps itself; the
// editor process offers no way to do it for the host, and none is needed.
void clap_gui_show_window(ClapGui*, bool) {}

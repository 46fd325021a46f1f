#include "gui_host.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <poll.h>
#endif

namespace {

GuiHost* host_of(const clap_host* h) { return static_cast<GuiHost*>(static_cast<ClapTestHost*>(h->host_data)); }

void note_thread(GuiHost* h) {
  if (std::this_thread::get_id() != h->main_thread) ++h->calls_off_main;
}

// ---- timer-support ----

bool CLAP_ABI register_timer(const clap_host* host, uint32_t period_ms, clap_id* id) {
  GuiHost* h = host_of(host);
  note_thread(h);
  if (h->timers_refuse || !id) return false;
  *id = h->next_timer_id++;
  h->timers.push_back({*id, period_ms, gui_host_now_ms() + period_ms});
  return true;
}

bool CLAP_ABI unregister_timer(const clap_host* host, clap_id id) {
  GuiHost* h = host_of(host);
  note_thread(h);
  for (size_t i = 0; i < h->timers.size(); ++i) {
    if (h->timers[i].id != id) continue;
    h->timers.erase(h->timers.begin() + static_cast<ptrdiff_t>(i));
    return true;
  }
  ++h->bad_unregisters;
  return false;
}

const clap_host_timer_support kTimers = {register_timer, unregister_timer};

// ---- posix-fd-support ----

bool CLAP_ABI register_fd(const clap_host* host, int fd, uint32_t) {
  GuiHost* h = host_of(host);
  note_thread(h);
  for (int f : h->fds) {
    if (f == fd) return false;
  }
  h->fds.push_back(fd);
  return true;
}

bool CLAP_ABI modify_fd(const clap_host*, int, uint32_t) { return true; }

bool CLAP_ABI unregister_fd(const clap_host* host, int fd) {
  GuiHost* h = host_of(host);
  note_thread(h);
  for (size_t i = 0; i < h->fds.size(); ++i) {
    if (h->fds[i] != fd) continue;
    h->fds.erase(h->fds.begin() + static_cast<ptrdiff_t>(i));
    return true;
  }
  ++h->bad_unregisters;
  return false;
}

const clap_host_posix_fd_support kFds = {register_fd, modify_fd, unregister_fd};

// ---- gui ----

void CLAP_ABI resize_hints_changed(const clap_host*) {}
bool CLAP_ABI request_resize(const clap_host* host, uint32_t width, uint32_t height) {
  GuiHost* h = host_of(host);
  h->resize_requests.push_back({width, height});
  return h->accept_resize;
}
bool CLAP_ABI request_show(const clap_host*) { return false; }
bool CLAP_ABI request_hide(const clap_host*) { return false; }
void CLAP_ABI closed(const clap_host*, bool) {}

const clap_host_gui kGui = {resize_hints_changed, request_resize, request_show, request_hide, closed};

// The test host's own answer for everything else.
const void*(CLAP_ABI* g_base_extension)(const clap_host*, const char*) = nullptr;

const void* CLAP_ABI get_extension(const clap_host* host, const char* id) {
  GuiHost* h = host_of(host);
  if (h->offer_extensions && id) {
    if (!strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return h->offer_timers ? &kTimers : nullptr;
    if (!strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return h->offer_fds ? &kFds : nullptr;
    if (!strcmp(id, CLAP_EXT_GUI)) return h->offer_gui ? &kGui : nullptr;
  }
  return g_base_extension(host, id);
}

template <typename T>
const T* plugin_extension(const clap_plugin* p, const char* id) {
  return static_cast<const T*>(p->get_extension(p, id));
}

// Runs the timers that are due, each looked up again after every call (a tick may unregister).
void run_timers(GuiHost* h) {
  const int64_t now = gui_host_now_ms();
  std::vector<clap_id> due;
  for (GuiHost::Timer& t : h->timers) {
    if (t.next_ms > now) continue;
    t.next_ms = now + t.period_ms;
    due.push_back(t.id);
  }
  for (clap_id id : due) {
    for (const GuiHost::Timer& t : h->timers) {
      if (t.id == id && h->timer_support) {
        h->timer_support->on_timer(h->plugin, id);
        break;
      }
    }
  }
}

int64_t until_next_timer(const GuiHost* h, int64_t ms) {
  const int64_t now = gui_host_now_ms();
  for (const GuiHost::Timer& t : h->timers) {
    const int64_t wait = t.next_ms - now;
    if (wait < ms) ms = wait < 0 ? 0 : wait;
  }
  return ms;
}

#if defined(_WIN32)
void wait_and_serve(GuiHost*, int64_t ms) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms), QS_ALLINPUT);
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}
#else
// The descriptors are level-triggered: each readable one is called once per pass.
void wait_and_serve(GuiHost* h, int64_t ms) {
  std::vector<pollfd> polled;
  for (int fd : h->fds) polled.push_back({fd, POLLIN, 0});
  if (polled.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  if (poll(polled.data(), polled.size(), static_cast<int>(ms)) <= 0) return;
  for (const pollfd& p : polled) {
    if (!(p.revents & (POLLIN | POLLERR | POLLHUP))) continue;
    bool still = false;
    for (int fd : h->fds) still = still || fd == p.fd;
    if (still && h->fd_support) h->fd_support->on_fd(h->plugin, p.fd, CLAP_POSIX_FD_READ);
  }
}
#endif

}  // namespace

void gui_host_init(GuiHost* h) {
  clap_test_host_init(h);
  g_base_extension = h->host.get_extension;
  h->host.get_extension = get_extension;
  h->offer_timers = h->offer_fds = h->offer_gui = true;
  h->timers_refuse = false;
  h->accept_resize = true;
  h->timers.clear();
  h->fds.clear();
  h->next_timer_id = 7;  // not 0: a plug-in that ignores the id would still pass with 0
  h->bad_unregisters = h->calls_off_main = 0;
  h->resize_requests.clear();
  h->plugin = nullptr;
  h->gui = nullptr;
  h->params = nullptr;
  h->timer_support = nullptr;
  h->fd_support = nullptr;
  output_events_init(&h->flushed, 8192);
  h->flushes_served = 0;
  h->each_pass = nullptr;
}

bool gui_host_create_plugin(GuiHost* h, const clap_plugin_factory* f) {
  if (!f) f = host_shared_factory();
  if (!f) return false;
  const clap_plugin_descriptor* d = f->get_plugin_descriptor(f, 0);
  if (!d) return false;
  h->plugin = f->create_plugin(f, &h->host, d->id);
  if (!h->plugin || !h->plugin->init(h->plugin)) return false;
  h->gui = plugin_extension<clap_plugin_gui>(h->plugin, CLAP_EXT_GUI);
  h->params = plugin_extension<clap_plugin_params>(h->plugin, CLAP_EXT_PARAMS);
  h->timer_support = plugin_extension<clap_plugin_timer_support>(h->plugin, CLAP_EXT_TIMER_SUPPORT);
  h->fd_support = plugin_extension<clap_plugin_posix_fd_support>(h->plugin, CLAP_EXT_POSIX_FD_SUPPORT);
  return h->gui && h->params;
}

void gui_host_destroy_plugin(GuiHost* h) {
  if (!h->plugin) return;
  h->plugin->destroy(h->plugin);
  h->plugin = nullptr;
}

void gui_host_flush(GuiHost* h, const InputEvents* in) {
  InputEvents none;
  input_events_init(&none);
  h->params->flush(h->plugin, in ? &in->face : &none.face, &h->flushed.face);
  h->flushes_served = h->flush_requests;
}

void gui_host_once(GuiHost* h, int64_t ms) {
  wait_and_serve(h, until_next_timer(h, ms));
  run_timers(h);
  if (h->plugin && h->flush_requests > h->flushes_served) gui_host_flush(h, nullptr);
  if (h->each_pass) h->each_pass();
}

void gui_host_serve(GuiHost* h, int64_t ms) {
  const int64_t until = gui_host_now_ms() + ms;
  for (int64_t now = gui_host_now_ms(); now < until; now = gui_host_now_ms()) gui_host_once(h, until - now);
}

bool gui_host_serve_until(GuiHost* h, const std::function<bool()>& done, int64_t ms) {
  const int64_t until = gui_host_now_ms() + ms;
  while (!done()) {
    if (gui_host_now_ms() >= until) return false;
    gui_host_once(h, 20);
  }
  return true;
}

std::vector<std::string> gui_host_flushed_text(const GuiHost* h) {
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < h->flushed.offsets.size(); ++i) {
    const clap_event_header* e = output_events_get(&h->flushed, i);
    char line[80];
    if (e->type == CLAP_EVENT_PARAM_VALUE) {
      const auto* v = reinterpret_cast<const clap_event_param_value*>(e);
      snprintf(line, sizeof line, "v %08X %.9g", v->param_id, v->value);
    } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
      const auto* g = reinterpret_cast<const clap_event_param_gesture*>(e);
      snprintf(line, sizeof line, "%c %08X", e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 'b' : 'e', g->param_id);
    } else {
      snprintf(line, sizeof line, "type %u", e->type);
    }
    lines.push_back(line);
  }
  return lines;
}

int64_t gui_host_now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool gui_host_open(GuiHost* h, void* parent) {
#if defined(_WIN32)
  const char* api = CLAP_WINDOW_API_WIN32;
  clap_window w{api, {}};
  w.win32 = parent;
#else
  const char* api = CLAP_WINDOW_API_X11;
  clap_window w{api, {}};
  w.x11 = reinterpret_cast<uintptr_t>(parent);
#endif
  if (!h->gui->create(h->plugin, api, false)) return false;
  if (h->gui->set_parent(h->plugin, &w) && h->gui->show(h->plugin)) return true;
  h->gui->destroy(h->plugin);
  return false;
}

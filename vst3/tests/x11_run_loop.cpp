// A Linux host's run loop for the VST3 view (x11_run_loop.h).
#include "x11_run_loop.h"

#include <poll.h>

#include <algorithm>

namespace {

HostRunLoop* loop_of(void* self) { return static_cast<HostRunLoop*>(self); }
vst3_result VST3_API none_query(void*, const uint8_t*, void** obj) {
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}
uint32_t VST3_API fixed_count(void*) { return 1; }

void note_thread(HostRunLoop* l) {
  if (std::this_thread::get_id() != l->ui) ++l->calls_off_thread;
}
vst3_result VST3_API loop_register_event_handler(void* self, Vst3EventHandler* h, int fd) {
  HostRunLoop* l = loop_of(self);
  note_thread(l);
  if (!h || fd < 0) return VST3_INVALID_ARGUMENT;
  l->watches.push_back({h, fd});
  return VST3_OK;
}
vst3_result VST3_API loop_unregister_event_handler(void* self, Vst3EventHandler* h) {
  HostRunLoop* l = loop_of(self);
  note_thread(l);
  std::erase_if(l->watches, [&](const HostRunLoop::Watch& w) { return w.handler == h; });
  return VST3_OK;
}
vst3_result VST3_API loop_register_timer(void* self, Vst3TimerHandler* h, uint64_t ms) {
  HostRunLoop* l = loop_of(self);
  note_thread(l);
  if (!h || ms == 0) return VST3_INVALID_ARGUMENT;
  l->timers.push_back({h, static_cast<int64_t>(ms), x11_host_now_ms() + static_cast<int64_t>(ms)});
  return VST3_OK;
}
vst3_result VST3_API loop_unregister_timer(void* self, Vst3TimerHandler* h) {
  HostRunLoop* l = loop_of(self);
  note_thread(l);
  std::erase_if(l->timers, [&](const HostRunLoop::Timer& t) { return t.handler == h; });
  return VST3_OK;
}

vst3_result VST3_API frame_query(void* self, const uint8_t* iid, void** obj) {
  HostFrame* f = static_cast<HostFrame*>(self);
  if (vst3_uid_equal(iid, VST3_IRUNLOOP_IID) && f->loop) {
    *obj = f->loop;
    return VST3_OK;
  }
  if (vst3_uid_equal(iid, VST3_FUNKNOWN_IID) || vst3_uid_equal(iid, VST3_IPLUGFRAME_IID)) {
    *obj = self;
    return VST3_OK;
  }
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}
vst3_result VST3_API frame_resize_view(void*, Vst3PlugView*, Vst3ViewRect*) { return VST3_OK; }

}  // namespace

const Vst3RunLoopTable host_run_loop_table = {none_query,
                                              fixed_count,
                                              fixed_count,
                                              loop_register_event_handler,
                                              loop_unregister_event_handler,
                                              loop_register_timer,
                                              loop_unregister_timer};

const Vst3PlugFrameTable host_frame_table = {frame_query, fixed_count, fixed_count, frame_resize_view};

void host_run_loop_once(HostRunLoop* l, X11Host* x, int64_t ms) {
  const int64_t now = x11_host_now_ms();
  for (const HostRunLoop::Timer& t : l->timers) ms = std::min(ms, std::max<int64_t>(0, t.next - now));
  std::vector<pollfd> fds;
  for (const HostRunLoop::Watch& w : l->watches) fds.push_back({w.fd, POLLIN, 0});
  fds.push_back({ConnectionNumber(x->display), POLLIN, 0});
  poll(fds.data(), fds.size(), static_cast<int>(ms));
  for (size_t i = 0; i + 1 < fds.size(); ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    for (const HostRunLoop::Watch& w : l->watches) {
      if (w.fd == fds[i].fd) {
        w.handler->table->on_fd_is_set(w.handler, w.fd);
        break;
      }
    }
  }
  const int64_t after = x11_host_now_ms();
  for (size_t i = 0; i < l->timers.size(); ++i) {
    if (l->timers[i].next > after) continue;
    l->timers[i].next = after + l->timers[i].period;
    Vst3TimerHandler* h = l->timers[i].handler;
    h->table->on_timer(h);
  }
  x11_host_pump(x);
}

void host_run_loop_serve(HostRunLoop* l, X11Host* x, int64_t ms) {
  const int64_t until = x11_host_now_ms() + ms;
  while (x11_host_now_ms() < until) host_run_loop_once(l, x, until - x11_host_now_ms());
}

// The view's idle work on Linux, run by the host's run loop: an event handler on the editor's
// wake descriptor (readable as soon as the page made a gesture, so edits reach the host
// without waiting for a tick) and a 20 ms timer that catches anything else. Both call
// editor_idle on the host's UI thread, which is where the run loop calls its handlers.
#include "vst3/view_idle.h"

#include <cstddef>

#include "editor/editor.h"
#include "vst3/controller.h"
#include "vst3/factory.h"
#include "vst3/view.h"

namespace {

ViewIdle* idle_of_event_face(void* self) { return static_cast<ViewIdle*>(self); }
ViewIdle* idle_of_timer_face(void* self) {
  return reinterpret_cast<ViewIdle*>(static_cast<char*>(self) - offsetof(ViewIdle, timer_handler));
}

void run_idle(ViewIdle* idle) {
  if (idle->view->editor) editor_idle(idle->view->editor);
}

// ---- The handler faces [host UI thread] ----

// Both faces answer FUnknown and their own interface; a query never hands out the other face.
template <const Vst3Uid& kIid>
vst3_result VST3_API handler_query(void* self, const uint8_t* iid, void** obj) {
  if (!obj) return VST3_INVALID_ARGUMENT;
  if (iid && (vst3_uid_equal(iid, VST3_FUNKNOWN_IID) || vst3_uid_equal(iid, kIid))) {
    *obj = self;
    return VST3_OK;
  }
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}

uint32_t VST3_API handler_add_ref(void*) { return 1; }
uint32_t VST3_API handler_release(void*) { return 1; }

void VST3_API on_fd_is_set(void* self, int) { run_idle(idle_of_event_face(self)); }
void VST3_API on_timer(void* self) { run_idle(idle_of_timer_face(self)); }

const Vst3EventHandlerTable kEventHandlerTable = {handler_query<VST3_IEVENTHANDLER_IID>, handler_add_ref,
                                                  handler_release, on_fd_is_set};
const Vst3TimerHandlerTable kTimerHandlerTable = {handler_query<VST3_ITIMERHANDLER_IID>, handler_add_ref,
                                                  handler_release, on_timer};

// The run loop an object offers, referenced, or null. [host UI thread]
Vst3RunLoop* run_loop_of(Vst3Unknown* object) {
  if (!object) return nullptr;
  void* found = nullptr;
  if (object->table->query_interface(object, VST3_IRUNLOOP_IID.bytes, &found) != VST3_OK) return nullptr;
  return static_cast<Vst3RunLoop*>(found);
}

}  // namespace

bool view_idle_prepare(PluginView* v) {
  ViewIdle* idle = &v->idle;
  idle->event_handler = &kEventHandlerTable;
  idle->timer_handler = &kTimerHandlerTable;
  idle->view = v;
  // Hosts put the run loop on the frame; a few offer it only with their host context, given
  // to the factory or to the controller.
  Vst3Unknown* const sources[] = {
      reinterpret_cast<Vst3Unknown*>(v->frame),
      vst3_factory_host_context(),
      v->controller ? v->controller->host_context : nullptr,
  };
  for (Vst3Unknown* source : sources) {
    idle->run_loop = run_loop_of(source);
    if (idle->run_loop) return true;
  }
  return false;
}

bool view_idle_start(PluginView* v) {
  ViewIdle* idle = &v->idle;
  Vst3RunLoop* loop = idle->run_loop;
  if (!loop) return false;
  const int fd = editor_wake_fd(v->editor);
  if (fd >= 0) {
    auto* handler = reinterpret_cast<Vst3EventHandler*>(&idle->event_handler);
    idle->fd_registered = loop->table->register_event_handler(loop, handler, fd) == VST3_OK;
  }
  auto* timer = reinterpret_cast<Vst3TimerHandler*>(&idle->timer_handler);
  idle->timer_registered = loop->table->register_timer(loop, timer, VIEW_IDLE_PERIOD_MS) == VST3_OK;
  // Without a timer the gestures would still come through the descriptor; without both
  // nothing would ever reach the host.
  if (idle->fd_registered || idle->timer_registered) return true;
  view_idle_stop(v);
  return false;
}

void view_idle_stop(PluginView* v) {
  ViewIdle* idle = &v->idle;
  Vst3RunLoop* loop = idle->run_loop;
  if (!loop) return;
  if (idle->timer_registered) {
    loop->table->unregister_timer(loop, reinterpret_cast<Vst3TimerHandler*>(&idle->timer_handler));
  }
  if (idle->fd_registered) {
    loop->table->unregister_event_handler(loop, reinterpret_cast<Vst3EventHandler*>(&idle->event_handler));
  }
  idle->timer_registered = false;
  idle->fd_registered = false;
  idle->run_loop = nullptr;
  loop->table->release(loop);
}

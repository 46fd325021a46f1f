// What runs the editor's idle work on the host's UI thread while a view is attached. On
// Windows a window timer of that thread; on Linux, where a plug-in has no event loop of its
// own, the host's run loop (Linux::IRunLoop): it watches the editor's wake descriptor and runs
// a timer, and both call editor_idle.
#pragma once

#include <cstdint>

#include "vst3/vst3_view.h"

struct PluginView;

#if defined(_WIN32)
struct ViewIdle {
  uintptr_t timer_id;  // SetTimer's result while attached
  void* timer_window;  // hidden window of the host thread carrying the timer
};
#else
struct ViewIdle {
  // The two handler faces the run loop calls, in this order; each finds the record from
  // its position. Their reference counts are not kept: they live as long as the view, and
  // the view unregisters them before it closes its editor.
  const Vst3EventHandlerTable* event_handler;
  const Vst3TimerHandlerTable* timer_handler;
  PluginView* view;       // the owner
  Vst3RunLoop* run_loop;  // one reference held from view_idle_prepare to view_idle_stop
  bool fd_registered;     // the event handler watches the editor's wake descriptor
  bool timer_registered;  // the timer runs
};
#endif

// The period of the idle timer, in milliseconds.
constexpr uint32_t VIEW_IDLE_PERIOD_MS = 20;

// Gets ready to attach, before any editor exists. Linux: finds the host's run loop on the
// view's frame, else on the factory's host context, else on the controller's host context;
// false without one (then the view does not attach). Windows: always true. [host UI thread]
bool view_idle_prepare(PluginView* view);

// Starts the idle calls for the view's open editor; false, with nothing left running or
// held, when that fails. [host UI thread]
bool view_idle_start(PluginView* view);

// Stops the idle calls and lets go of what view_idle_prepare found; harmless when nothing
// runs. Always before editor_destroy, so no idle call meets an editor that is gone.
// [host UI thread]
void view_idle_stop(PluginView* view);

// A Linux host's run loop for the VST3 view (Linux::IRunLoop, which the view finds on its
// frame or the host context): the descriptors it watches and the timers it starts, served on
// the thread that made the loop, the host's UI thread, between the X events of our own
// connection. For our X11 test hosts and benchmarks.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "vst3/vst3_view.h"
#include "x11_host.h"

struct HostRunLoop {
  const Vst3RunLoopTable* table;  // host_run_loop_table
  struct Watch {
    Vst3EventHandler* handler;
    int fd;
  };
  struct Timer {
    Vst3TimerHandler* handler;
    int64_t period, next;  // ms: the timer's period and its next due time (x11_host_now_ms)
  };
  std::vector<Watch> watches;
  std::vector<Timer> timers;
  int calls_off_thread = 0;  // registrations or calls not on the UI thread
  std::thread::id ui = std::this_thread::get_id();
};
extern const Vst3RunLoopTable host_run_loop_table;

// One pass of the loop: waits up to ms for a descriptor or the next timer, calls what is due,
// then handles the X events that came. Handlers may unregister themselves: each call looks its
// handler up again. [the loop's thread]
void host_run_loop_once(HostRunLoop* loop, X11Host* x, int64_t ms);

// Serves the loop for ms milliseconds. [the loop's thread]
void host_run_loop_serve(HostRunLoop* loop, X11Host* x, int64_t ms);

// The view's frame: answers IPlugFrame and, when it has one, the run loop; resizes nothing.
struct HostFrame {
  const Vst3PlugFrameTable* table;  // host_frame_table
  HostRunLoop* loop;                // null: a frame without a run loop
};
extern const Vst3PlugFrameTable host_frame_table;

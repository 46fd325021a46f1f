// Our CLAP test host for the editor: the test host (clap_host.h) with what an editor needs of a
// host besides, each offered or not per test: timer-support (periodic timers it runs), posix
// fd-support (descriptors it polls, Linux), and gui (resize requests it answers). It serves
// them on the test's thread, the host's main thread, as a host's loop does, and answers the
// plug-in's request_flush there with a flush whose output events it keeps, as a host does
// while the plug-in is not processing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "clap_host.h"

struct GuiHost : ClapTestHost {
  // What this host offers; set before the plug-in is created (init asks once).
  bool offer_timers;             // timer-support
  bool timers_refuse;            // register_timer answers false
  bool offer_fds;                // posix-fd-support
  bool offer_gui;                // gui (resize requests)
  bool accept_resize;            // request_resize's answer
  struct Timer {
    clap_id id;
    uint32_t period_ms;
    int64_t next_ms;             // due time on gui_host_now_ms
  };
  std::vector<Timer> timers;     // registered and not yet unregistered
  std::vector<int> fds;          // likewise
  clap_id next_timer_id;
  int bad_unregisters;           // unregister calls for something not registered
  int calls_off_main;            // registrations or removals off the main thread
  std::vector<std::pair<uint32_t, uint32_t>> resize_requests;
  // The plug-in the host serves, once created, and its extensions.
  const clap_plugin* plugin;
  const clap_plugin_gui* gui;
  const clap_plugin_params* params;
  const clap_plugin_timer_support* timer_support;
  const clap_plugin_posix_fd_support* fd_support;
  // What the flushes the host made put out, in order; flushes run while flush_requests grew.
  OutputEvents flushed;
  int flushes_served;
  // Called once per pass of the loop after timers and descriptors (the X11 tests read their
  // connection's events there).
  std::function<void()> each_pass;
};

// A host on this thread, offering timers, descriptors and gui.
void gui_host_init(GuiHost* h);

// Creates and initialises our plug-in from factory (the shared one when null) and asks for its
// extensions; false when any step fails or the plug-in offers no gui.
bool gui_host_create_plugin(GuiHost* h, const clap_plugin_factory* factory = nullptr);
// Destroys the plug-in (inactive), open editor and all.
void gui_host_destroy_plugin(GuiHost* h);

// One pass of the host's loop: waits up to ms for a descriptor or the next timer, calls what
// is due, serves a requested flush, runs each_pass. Windows: also serves this thread's window
// messages. [the host's main thread]
void gui_host_once(GuiHost* h, int64_t ms);
// Passes for ms milliseconds.
void gui_host_serve(GuiHost* h, int64_t ms);
// Passes until done() or ms have gone; done()'s last answer.
bool gui_host_serve_until(GuiHost* h, const std::function<bool()>& done, int64_t ms);

// A flush now, with these input events (may be null); its output goes to flushed.
void gui_host_flush(GuiHost* h, const InputEvents* in);

// The flushed events as text, one per event: "b ID", "v ID VALUE", "e ID" (gesture begin,
// value, gesture end), for comparing whole sequences.
std::vector<std::string> gui_host_flushed_text(const GuiHost* h);

// Milliseconds of a monotonic clock.
int64_t gui_host_now_ms();

// The editor embedded into parent (an HWND, or an X11 window id): create, set_parent, show.
// False, with the gui destroyed, when a step fails.
bool gui_host_open(GuiHost* h, void* parent);

// The CLAP editor's own record and what its files share (clap_gui.cpp: the gui extension, sizes,
// scale and the page's gestures and values; clap_gui_linux.cpp and clap_gui_win32.cpp: what
// runs the editor's periodic work on the host's main thread, and showing and hiding).
//
// How the pieces fit: create makes this record and set_parent opens the web editor into the
// host's window. From then on a periodic tick on the main thread (clap_gui_tick) runs the
// editor's idle work, which on Linux hands the page's gestures to clap_plugin_gesture, and
// sends the page every parameter whose shown value changed since it last saw it, as the host,
// a restored state or the engine's outputs moved it, and the MIDI pedal's state after them.
// Linux ticks on the host's timer-support (and on the host's posix-fd-support while the
// editor's wake descriptor is readable); Windows on the host's timer-support where offered,
// else on a window timer of its own.
#pragma once

#include <cstdint>

#include "clap/clap_plugin.h"
#include "dsp/params.h"
#include "editor/editor_status.h"

struct Editor;

// The period of the tick, in milliseconds: 50 a second, like the other formats' editors.
constexpr uint32_t CLAP_GUI_TICK_MS = 20;

// The default editor size in CSS pixels; device pixels are these times the scale.
enum : int32_t { CLAP_GUI_DEFAULT_WIDTH = 700, CLAP_GUI_DEFAULT_HEIGHT = 677 };

// The scales (device pixels per CSS pixel) set_scale accepts; others are refused.
constexpr double CLAP_GUI_MIN_SCALE = 0.5;
constexpr double CLAP_GUI_MAX_SCALE = 4.0;

#if defined(_WIN32)
struct ClapGuiIdle {
  clap_id host_timer;        // the host's timer's id while host_timer_on
  bool host_timer_on;        // the host's timer-support runs the tick
  void* timer_window;        // else: hidden message-only window of the main thread, or null
  uintptr_t own_timer;       // SetTimer's id on it while running, else 0
};
#else
struct ClapGuiIdle {
  clap_id host_timer;        // the host's timer's id while host_timer_on
  bool host_timer_on;        // the host's timer-support runs the tick
  int fd;                    // the editor's wake descriptor the host watches, or -1
};
#endif

struct ClapGui {
  ClapPlugin* plugin;              // the owner
  Editor* editor;                  // null until set_parent opened it
  ClapGuiIdle idle;                // what runs the tick while the editor is open
  double scale;                    // device pixels per CSS pixel: the host's, else 1
  bool host_scale;                 // the host gave the scale; else the editor follows its screen (Windows)
  int32_t width, height;           // device pixels the editor opens at (and reports until then)
  bool size_given;                 // the host set that size; else it is the default at the scale
  bool visible;                    // between show and hide; values reach the page only then
  uint32_t sent[EDITOR_VALUE_COUNT];  // bits of each value (parameters, then the status) the
                                     // page was last sent or sent us
  char loader_dir[4104];           // the .clap's folder: the editor process or the browser loader
  char resources_dir[4120];        // its Resources folder, where index.html is
};

// The editor's periodic work: its idle entry, then the changed values to the page.
// [main thread]
void clap_gui_tick(ClapGui* gui);

// ---- What differs between the platforms (clap_gui_linux.cpp, clap_gui_win32.cpp) ----

// Whether this host lets the tick run at all; create refuses an editor otherwise.
// [main thread]
bool clap_gui_idle_possible(const ClapPlugin* plugin);

// Starts the tick for the open editor; false, with nothing left registered, when that fails.
// [main thread]
bool clap_gui_idle_start(ClapGui* gui);

// Stops the tick and gives back to the host what was registered; harmless when nothing
// runs. Always before editor_destroy, so no tick meets an editor that is gone. [main thread]
void clap_gui_idle_stop(ClapGui* gui);

// Shows or hides the open editor's window, where the platform lets us. [main thread]
void clap_gui_show_window(ClapGui* gui, bool visible);

// The folder separator of paths handed to the editor.
#if defined(_WIN32)
constexpr char CLAP_GUI_SEPARATOR = '\\';
#else
constexpr char CLAP_GUI_SEPARATOR = '/';
#endif

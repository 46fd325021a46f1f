// A recording editor for the view tests: it implements editor.h with a plain window on a
// thread of its own (as the real editor's window belongs to the editor thread), keeps every
// value it is shown, counts idle calls and the threads they came on, and lets a test play the
// page's gestures by calling the adapter's callbacks as the real editor does (on the host
// thread). It needs a display like any window (tests run under Xvfb).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "editor/editor.h"

struct Editor {
  HWND web_window;  // first member, as in the real editor: the view sizes it
  HANDLE thread;
  DWORD thread_id;
  EditorCallbacks callbacks;
  uint8_t is_child;
  HWND parent;
  std::vector<std::pair<uint64_t, float>> shown;  // every editor_set_value, in order
  std::vector<double> scales;                     // every editor_set_scale, in order
  int32_t idle_calls;
  DWORD idle_thread;  // thread of the last editor_idle
  std::string loader_dir, resources_dir;
  EditorMessageHandler handler;             // the adapter's, as editor_create got it
  std::vector<std::string> presets_sent;    // every editor_send_preset, in order
};

// What the recording editor does next and what it saw.
struct RecordingEditorControl {
  bool fail_create;      // editor_create returns null
  int32_t created;       // editors created so far
  int32_t destroyed;     // editors destroyed so far
  Editor* last;          // the last editor created (null once destroyed)
};
extern RecordingEditorControl recording_editor;

// Plays a page gesture: begin with the first value, set with each middle one, end with the last.
void recording_editor_gesture(Editor* e, uint32_t index, const std::vector<float>& values);

// Serves this thread's messages (timers, sent messages) for about ms milliseconds.
void recording_editor_pump(DWORD ms);

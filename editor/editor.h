// The web editor's public face: what the VST3 view and the LV2 UI call to show the page, and
// what the page's message handler (the news store) calls to answer it. An editor runs the
// page on a thread of its own (Windows) or in a process of its own, read by a thread of the
// editor's (Linux; "editor thread" below means that reader thread there); the adapter's
// parameter callbacks always come back on the host thread that created the editor.
#pragma once

#include <cstdint>

struct Editor;

// The largest side, in pixels, that editor_set_size accepts.
constexpr int32_t EDITOR_MAX_SIDE = 16384;

// The page's smallest size: below it the page stops shrinking (its text would drop under
// 10 px and its targets under 24), so the adapters offer hosts no smaller window.
constexpr int32_t EDITOR_MIN_WIDTH = 500;
constexpr int32_t EDITOR_MIN_HEIGHT = 480;

// Filled by the adapter and copied by editor_create. Values are plain parameter values,
// indices those of the parameter table (0..35); past them come the read-only states of
// editor_status.h, which the page only shows.
struct EditorCallbacks {
  void* user_data;                                   // the adapter's object, first argument below
  const char* format_name;                           // "vst3", "lv2" or "clap"; carried, not interpreted
  const char* (*get_loader_dir)(void* user_data);    // folder of the browser loader, no trailing separator
  const char* (*get_resources_dir)(void* user_data); // folder of "index.html", UTF-8, no trailing separator
  void (*param_begin)(void* user_data, uint32_t index, float value);  // gesture began [host UI thread]
  void (*param_set)(void* user_data, uint32_t index, float value);    // gesture moved [host UI thread]
  void (*param_end)(void* user_data, uint32_t index, float value);    // gesture ended [host UI thread]
  // Writes one line (UTF-8, ending in '\n') to the host's log, true when it did; null, or
  // false, sends it to the debugger's output instead. Used when the editor cannot open.
  // [host UI thread]
  bool (*log_line)(void* user_data, const char* line);
};

// Receives the text of the page's "m " messages (the news store) and of its "p " messages
// (the preset store); either may be null, and the page's messages for it are then dropped.
struct EditorMessageHandler {
  void* user_data;                                                  // handler's own data
  void (*handler)(Editor* editor, void* user_data, const char* text);  // [editor thread]
  void (*preset_handler)(Editor* editor, void* user_data, const char* text);  // [editor thread]
};

// Opens an editor into parent (is_child 1) or as a top-level window (0); returns only when the
// page's browser control is ready (Linux: the editor process has said its window exists,
// within 30 s), or null with nothing left behind. On Linux parent is an X11 window id cast to
// a pointer. [host UI thread]
Editor* editor_create(uint8_t is_child, void* parent, const EditorCallbacks* callbacks,
                      const EditorMessageHandler* message_handler, int32_t width, int32_t height,
                      uint64_t parameter_count);

// Shows a parameter value in the page. On Linux it only queues the value and never waits.
// [host UI thread, editor thread or any other thread]
void editor_set_value(Editor* editor, uint64_t index, float value);

// Posts "m " + text to the page. [editor thread; host UI thread outside parameter callbacks]
void editor_send_text(Editor* editor, const char* text);

// Posts "p " + text to the page: a preset store reply. Only from inside preset_handler (the
// editor thread); on Windows a call from any other thread is dropped. [editor thread]
void editor_send_preset(Editor* editor, const char* text);

// Runs what the editor owes the host thread: on Linux the page's gestures, as the adapter's
// parameter callbacks, in the order the page made them; nothing on Windows, where the editor
// thread relays them itself. The adapters call it from their idle timers and whenever
// editor_wake_fd is readable. [host UI thread]
void editor_idle(Editor* editor);

// A descriptor that becomes readable while editor_idle has work, for hosts that watch
// descriptors (the VST3 run loop on Linux); -1 where there is none (Windows, or no editor).
// editor_idle empties it. [host UI thread]
int editor_wake_fd(const Editor* editor);

// The window that shows the page, for the adapters to hand to the host, or null: an HWND on
// Windows (the Editor's first member), an X11 window id cast to a pointer on Linux.
// [host UI thread]
void* editor_web_window(const Editor* editor);

// Resizes the page's window to width by height pixels; other sizes than 1..16384 on either
// side are ignored. [host UI thread]
void editor_set_size(Editor* editor, int32_t width, int32_t height);

// The page window's size in pixels as last set; false, with nothing written, without an
// editor. [host UI thread]
bool editor_get_size(const Editor* editor, int32_t* width, int32_t* height);

// The scale of the screen the editor is shown on (1 = 96 dpi, 1.5 = 150 %), from the host or
// the window's own DPI. Sizes stay in device pixels; the page keeps its layout in CSS pixels,
// device pixels / scale. A scale that is not finite or outside 0.5..4 is ignored. [UI thread]
void editor_set_scale(Editor* editor, double scale);

// Tears the editor down and frees it; blocks until its thread has finished (Linux: and its
// process has exited, or has been killed after a bounded wait). [host UI thread]
void editor_destroy(Editor* editor);

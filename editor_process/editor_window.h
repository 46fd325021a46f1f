// The window that holds the web view: embedded into the host's X11 window, or a top-level
// window of its own. Embedding uses a GtkPlug, which reparents its X window into the host's
// at once; hosts that speak XEmbed map it themselves, and for those that do not the plug's
// window is shown explicitly (a plug otherwise waits for the embedder to map it).
#pragma once

#include <cstdint>

#include <gtk/gtk.h>

// Why the window ended. [main thread]
enum EditorWindowEnd {
  EDITOR_WINDOW_CLOSED,        // the user closed the top-level window
  EDITOR_WINDOW_PARENT_GONE,   // the host's window went away, and the plug with it
  EDITOR_WINDOW_NOT_EMBEDDED,  // the host's window did not take the plug (no such window)
};

// The window exists (and is inside the host's window when embedded, mapped or not: an XEmbed
// host maps it when it shows its own); xid is the X window the host should treat as the
// editor's widget. Called once, from editor_window_create. [main thread]
typedef void (*EditorWindowReadyFn)(void* user_data, uint32_t xid);
// The window cannot go on; called at most once, and the window is gone. [main thread]
typedef void (*EditorWindowEndFn)(void* user_data, EditorWindowEnd end);

struct EditorWindow {
  GtkWidget* window;    // GtkPlug or GtkWindow; null once destroyed
  uint32_t parent_xid;  // 0 for a top-level window
  uint32_t xid;         // this window's X id once realised, else 0
  bool ready;           // the ready call was made
  bool ended;           // the end call was made
  EditorWindowReadyFn on_ready;
  EditorWindowEndFn on_end;
  void* user_data;
};

// Makes and shows the window, width by height pixels, with content filling it. False when
// it could not be made. [main thread]
bool editor_window_create(EditorWindow* window, uint32_t parent_xid, int32_t width, int32_t height, GtkWidget* content,
                          EditorWindowReadyFn on_ready, EditorWindowEndFn on_end, void* user_data);

// Resizes the window and its content; the caller has checked the sides. [main thread]
void editor_window_resize(EditorWindow* window, int32_t width, int32_t height);

// Destroys the window, if it still exists, without an end call. [main thread]
void editor_window_destroy(EditorWindow* window);

// Replaces GDK's handler of X errors that no error trap expects, which ends the process at
// once: an error on the host's window or on this one (as when the host destroys its window
// while the plug still works on it) ends the window as PARENT_GONE, others are only
// reported. [main thread, after gtk_init]
void editor_window_watch_x_errors(EditorWindow* window);

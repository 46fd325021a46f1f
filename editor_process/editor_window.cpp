// The editor's window (see editor_window.h).
#include "editor_process/editor_window.h"

#include <cstdio>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtkx.h>

namespace {

// Xlib's error handler has no user data: the one window whose errors are watched.
EditorWindow* watched_window = nullptr;

void end_window(EditorWindow* window, EditorWindowEnd end) {
  if (window->ended) return;
  window->ended = true;
  window->on_end(window->user_data, end);
}

void on_destroy(GtkWidget*, gpointer user_data) {
  EditorWindow* window = static_cast<EditorWindow*>(user_data);
  window->window = nullptr;
  end_window(window, window->parent_xid ? EDITOR_WINDOW_PARENT_GONE : EDITOR_WINDOW_CLOSED);
}

// The X window's parent, or 0 when it cannot be asked (the window is gone).
Window parent_of(Display* display, Window xid) {
  GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display);
  gdk_x11_display_error_trap_push(gdk_display);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  const Status status = XQueryTree(display, xid, &root, &parent, &children, &count);
  if (children) XFree(children);
  const bool failed = gdk_x11_display_error_trap_pop(gdk_display) != 0 || status == 0;
  return failed ? 0 : parent;
}

// Ready once the window exists and, for a plug, sits in the host's window, mapped or not: an
// XEmbed host (GTK 2's socket) redirects the plug's map to itself and grants it from its own
// loop, which a host that waits for "r" inside attached runs only after it returned. A plug
// whose embedder does not exist falls back to a window of the screen's root, which no host
// would show.
void announce(EditorWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window->window);
  if (gdk_window == nullptr) {
    end_window(window, EDITOR_WINDOW_NOT_EMBEDDED);
    return;
  }
  window->xid = uint32_t(GDK_WINDOW_XID(gdk_window));
  if (window->parent_xid != 0 &&
      parent_of(GDK_WINDOW_XDISPLAY(gdk_window), window->xid) != Window(window->parent_xid)) {
    end_window(window, EDITOR_WINDOW_NOT_EMBEDDED);
    return;
  }
  window->ready = true;
  window->on_ready(window->user_data, window->xid);
}

gboolean end_parent_gone(gpointer user_data) {
  end_window(static_cast<EditorWindow*>(user_data), EDITOR_WINDOW_PARENT_GONE);
  return G_SOURCE_REMOVE;
}

// Runs inside an Xlib call, where Xlib may not be called again: the end waits for the loop.
int on_x_error(Display*, XErrorEvent* error) {
  EditorWindow* window = watched_window;
  const bool ours = window != nullptr && (error->resourceid == window->parent_xid || error->resourceid == window->xid);
  if (ours && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    g_idle_add(end_parent_gone, window);
  } else {
    fprintf(stderr, "yawpa-editor: X error %d (request %d.%d) on 0x%lx\n", error->error_code, error->request_code,
            error->minor_code, error->resourceid);
  }
  return 0;
}

// The size the window wants, told to the embedder as the base of its size hints: suil's X11
// wrappers (jalv, Ardour) size the host's socket from the base and minimum sizes in
// WM_NORMAL_HINTS, and GTK writes 0 by 0 there by itself, which shows no editor at all.
void hint_size(GtkWidget* window, int32_t width, int32_t height) {
  GdkGeometry geometry = {};
  geometry.base_width = width;
  geometry.base_height = height;
  geometry.min_width = 1;
  geometry.min_height = 1;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GdkWindowHints(GDK_HINT_BASE_SIZE | GDK_HINT_MIN_SIZE));
}

}  // namespace

bool editor_window_create(EditorWindow* window, uint32_t parent_xid, int32_t width, int32_t height, GtkWidget* content,
                          EditorWindowReadyFn on_ready, EditorWindowEndFn on_end, void* user_data) {
  *window = EditorWindow{};
  window->parent_xid = parent_xid;
  window->on_ready = on_ready;
  window->on_end = on_end;
  window->user_data = user_data;
  window->window = parent_xid ? gtk_plug_new(Window(parent_xid)) : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window->window == nullptr) return false;
  if (parent_xid == 0) gtk_window_set_title(GTK_WINDOW(window->window), "Yawpa");
  gtk_window_set_default_size(GTK_WINDOW(window->window), width, height);
  hint_size(window->window, width, height);
  gtk_container_add(GTK_CONTAINER(window->window), content);
  g_signal_connect(window->window, "destroy", G_CALLBACK(on_destroy), window);
  gtk_widget_show_all(window->window);
  // A plug waits for its embedder to map it; a host without XEmbed never does.
  if (parent_xid) gdk_window_show(gtk_widget_get_window(window->window));
  announce(window);
  return true;
}

void editor_window_resize(EditorWindow* window, int32_t width, int32_t height) {
  if (window->window == nullptr) return;
  // The size alone is forgotten at the next size request; the default size alone does not
  // resize a window that is shown. Both together do.
  gtk_window_set_default_size(GTK_WINDOW(window->window), width, height);
  hint_size(window->window, width, height);
  gtk_window_resize(GTK_WINDOW(window->window), width, height);
}

void editor_window_destroy(EditorWindow* window) {
  window->ended = true;
  if (watched_window == window) watched_window = nullptr;
  if (window->window) gtk_widget_destroy(window->window);
  window->window = nullptr;
}

void editor_window_watch_x_errors(EditorWindow* window) {
  watched_window = window;
  XSetErrorHandler(on_x_error);
}

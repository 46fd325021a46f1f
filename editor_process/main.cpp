// yawpa-editor: the Linux editor process. The plug-in starts it with a socket, the host's X11
// window, the page and a size:
//   yawpa-editor --socket FD --parent XID --page PATH --size W H
// It embeds a window showing the page into the host's window, says "r XID" when that window
// is there, and from then on carries messages both ways as lines of the socket (helper_line.h):
// "p TEXT" to and from the page, "z W H" to resize, "x MILLE" for the screen's scale, "q" (or
// end of file) to close; the keys the page leaves to the host go from here to the host's
// window (host_keys.h). The plug-in
// never links GTK or WebKit; this process holds them, one GTK and one WebKit thread of its
// own, and its crash cannot take the host down.
//
// Exit status: 0 on "q", end of file or the user closing a top-level window; 2 for a command
// line the plug-in would never write; 1 when no window could be made; 3 when the host's
// window went away; 4 when the page's web process died.
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "editor_process/command_line.h"
#include "editor_process/editor_window.h"
#include "editor_process/helper_command.h"
#include "editor_process/line_stream.h"
#include "editor_process/page_view.h"

#ifdef YAWPA_NO_LEAK_CHECK
// GTK, fontconfig and WebKit hold allocations until the process ends.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

enum ExitStatus {
  EXIT_DONE = 0,
  EXIT_NO_WINDOW = 1,
  EXIT_USAGE = 2,
  EXIT_PARENT_GONE = 3,
  EXIT_PAGE_DIED = 4,
};

struct HelperApp {
  GMainLoop* loop;
  LineStream stream;
  PageView page;
  EditorWindow window;
  HostKeys keys;
  int status;     // the exit status once the loop is told to stop
  bool stopping;
};

void stop(HelperApp* app, int status) {
  if (app->stopping) return;
  app->stopping = true;
  app->status = status;
  g_main_loop_quit(app->loop);
}

void on_line(void* user_data, const char* line, size_t length) {
  HelperApp* app = static_cast<HelperApp*>(user_data);
  if (app->stopping) return;
  const HelperCommand command = helper_command_parse(line, length);
  switch (command.kind) {
    case HELPER_COMMAND_POST: page_view_post(&app->page, command.text, command.length); break;
    case HELPER_COMMAND_SIZE: editor_window_resize(&app->window, command.width, command.height); break;
    case HELPER_COMMAND_SCALE: page_view_set_scale(&app->page, command.scale); break;
    case HELPER_COMMAND_QUIT: stop(app, EXIT_DONE); break;
    case HELPER_COMMAND_NONE: break;
  }
}

void on_closed(void* user_data) { stop(static_cast<HelperApp*>(user_data), EXIT_DONE); }

// The window is in place: the plug-in may show it, and only now does the page load, so that
// "r" comes before anything the page says.
void on_ready(void* user_data, uint32_t xid) {
  HelperApp* app = static_cast<HelperApp*>(user_data);
  char text[16];
  const int n = snprintf(text, sizeof text, "%u", unsigned(xid));
  line_stream_send(&app->stream, 'r', text, size_t(n));
  page_view_load(&app->page);
}

int status_of_end(EditorWindowEnd end) {
  switch (end) {
    case EDITOR_WINDOW_CLOSED: return EXIT_DONE;
    case EDITOR_WINDOW_PARENT_GONE: return EXIT_PARENT_GONE;
    case EDITOR_WINDOW_NOT_EMBEDDED: return EXIT_NO_WINDOW;
  }
  return EXIT_NO_WINDOW;
}

void on_window_end(void* user_data, EditorWindowEnd end) {
  stop(static_cast<HelperApp*>(user_data), status_of_end(end));
}

void on_page_failed(void* user_data) { stop(static_cast<HelperApp*>(user_data), EXIT_PAGE_DIED); }

// The descriptor must be the connected stream socket the plug-in made for us.
bool usable_socket(int fd) {
  int type = 0, domain = 0;
  socklen_t size = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
  size = sizeof domain;
  return getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_UNIX;
}

bool regular_file(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// GTK reads options of its own from the command line; it gets none of ours.
bool start_gtk(const char* program) {
  // The host's window is an X11 window, also in a Wayland session.
  gdk_set_allowed_backends("x11");
  char* gtk_args[] = {const_cast<char*>(program), nullptr};
  char** gtk_argv = gtk_args;
  int gtk_argc = 1;
  if (!gtk_init_check(&gtk_argc, &gtk_argv)) return false;
  // Sizes from the host are its pixels: a GTK scale of 2 would make the window twice the
  // size of the host's. Set on the display, not in the environment that the user's browser
  // would inherit.
  gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);
  return true;
}

int run(HelperApp* app, const HelperOptions& options) {
  line_stream_open(&app->stream, options.socket_fd, on_line, on_closed, app);
  GtkWidget* view = page_view_create(&app->page, options.page_path, &app->stream, on_page_failed, app);
  if (view == nullptr || !editor_window_create(&app->window, options.parent_xid, options.width, options.height, view,
                                               on_ready, on_window_end, app))
    return EXIT_NO_WINDOW;
  editor_window_watch_x_errors(&app->window);
  host_keys_start(&app->keys, app->window.window, options.parent_xid);
  app->page.keys = &app->keys;
  if (!app->stopping) g_main_loop_run(app->loop);
  return app->status;
}

}  // namespace

int main(int argc, char** argv) {
  HelperOptions options;
  if (!helper_options_parse(&options, argc, argv) || !usable_socket(options.socket_fd) ||
      !regular_file(options.page_path)) {
    fprintf(stderr, "usage: yawpa-editor --socket FD --parent XID --page PATH --size W H\n");
    return EXIT_USAGE;
  }
  // Nothing this process starts (WebKit's processes, the user's browser) may hold the socket:
  // the plug-in sees this process end by the socket's end of file.
  fcntl(options.socket_fd, F_SETFD, FD_CLOEXEC);
  signal(SIGPIPE, SIG_IGN);
  if (!start_gtk(argv[0])) return EXIT_NO_WINDOW;

  static HelperApp app;
  app.loop = g_main_loop_new(nullptr, false);
  const int status = run(&app, options);
  editor_window_destroy(&app.window);
  page_view_free(&app.page);
  line_stream_close(&app.stream);
  g_main_loop_unref(app.loop);
  return status;
}

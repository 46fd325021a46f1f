// x11_snap TITLE OUT.ppm [SECONDS]: waits for a top-level window called TITLE (a real host's
// window) that holds our editor's window (WM_CLASS "yawpa-editor") showing the page, then writes
// a screenshot of the host's window to OUT.ppm. Exit 0 when the page showed within SECONDS
// (default 20), 1 otherwise. For the tests that open the editor in real hosts.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "x11_host.h"

namespace {

bool is_editor(Display* d, Window w) {
  XClassHint hint = {};
  if (!XGetClassHint(d, w, &hint)) return false;
  const bool ours = hint.res_name && strcmp(hint.res_name, "yawpa-editor") == 0;
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  return ours;
}

bool is_viewable(Display* d, Window w) {
  XWindowAttributes a = {};
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The first viewable editor window under w, or 0.
Window find_editor(X11Host* host, Window w) {
  for (Window child : x11_host_children(host, w)) {
    if (is_viewable(host->display, child) && is_editor(host->display, child)) return child;
    if (Window found = find_editor(host, child)) return found;
  }
  return 0;
}

// The host's top-level window of that title, or 0.
Window find_host(X11Host* host, const char* title) {
  for (Window w : x11_host_children(host, DefaultRootWindow(host->display))) {
    char* name = nullptr;
    const bool match = XFetchName(host->display, w, &name) && name && strcmp(name, title) == 0;
    if (name) XFree(name);
    if (match && is_viewable(host->display, w)) return w;
  }
  return 0;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: x11_snap TITLE OUT.ppm [SECONDS]\n");
    return 2;
  }
  const int64_t until = x11_host_now_ms() + (argc > 3 ? atoi(argv[3]) : 20) * 1000;
  X11Host host = {};
  if (!x11_host_open(&host)) {
    fprintf(stderr, "x11_snap: no X server\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);  // windows come and go while we look
  while (x11_host_now_ms() < until) {
    const Window top = find_host(&host, argv[1]);
    const Window editor = top ? find_editor(&host, top) : 0;
    int w = 0, h = 0;
    X11Shot page, whole;
    if (editor && x11_host_size(&host, editor, &w, &h) && x11_host_shot(&host, editor, &page) &&
        x11_shot_shows_page(page, w, h)) {
      usleep(500000);  // the page's last pictures
      if (!x11_host_shot(&host, top, &whole) || !x11_shot_write_ppm(whole, argv[2])) return 1;
      printf("x11_snap: the page shows at %dx%d in \"%s\"\n", w, h, argv[1]);
      return 0;
    }
    usleep(200000);
  }
  fprintf(stderr, "x11_snap: no page in a window \"%s\"\n", argv[1]);
  return 1;
}

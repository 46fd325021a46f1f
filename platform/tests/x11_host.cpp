// The X11 test hosts' shared part (x11_host.h).
#include "x11_host.h"

#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

extern char** environ;

bool x11_host_open(X11Host* host) {
  host->display = XOpenDisplay(nullptr);
  return host->display != nullptr;
}

void x11_host_close(X11Host* host) {
  if (host->display) XCloseDisplay(host->display);
  host->display = nullptr;
}

Window x11_host_parent(X11Host* host, int x, int y, int width, int height) {
  Display* d = host->display;
  XSetWindowAttributes a = {};
  a.background_pixel = X11_HOST_BACKGROUND;
  a.override_redirect = True;  // no window manager runs: the window stays where it is put
  a.event_mask = StructureNotifyMask | SubstructureNotifyMask;
  const Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
  if (!w) return 0;
  XMapWindow(d, w);
  // Mapped before the editor embeds into it, as a host's window is.
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == MapNotify && e.xmap.window == w) break;
  }
  XSync(d, False);
  return w;
}

Window x11_host_socket_parent(X11Host* host, int x, int y, int width, int height) {
  Display* d = host->display;
  XSetWindowAttributes a = {};
  a.background_pixel = X11_HOST_BACKGROUND;
  a.override_redirect = True;
  a.event_mask = StructureNotifyMask | SubstructureNotifyMask | SubstructureRedirectMask;
  const Window w = XCreateWindow(d, DefaultRootWindow(d), x, y, width, height, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
  XSync(d, False);
  return w;
}

void x11_host_show(X11Host* host, Window window) {
  XMapWindow(host->display, window);
  XSync(host->display, False);
}

void x11_host_destroy(X11Host* host, Window window) {
  XDestroyWindow(host->display, window);
  XSync(host->display, False);
}

std::vector<Window> x11_host_children(X11Host* host, Window parent) {
  Window root = 0, up = 0, *kids = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  if (XQueryTree(host->display, parent, &root, &up, &kids, &n)) out.assign(kids, kids + n);
  if (kids) XFree(kids);
  return out;
}

namespace {

// Errors for windows that vanished under us (the editor process went away) are expected.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

// What a socket does with its plug's requests: the map as asked, the size as asked (a socket
// gives its own allocation, which its host sets from the plug-in's size).
void grant(Display* d, const XEvent& e) {
  if (e.type == MapRequest) XMapWindow(d, e.xmaprequest.window);
  if (e.type != ConfigureRequest) return;
  const XConfigureRequestEvent& r = e.xconfigurerequest;
  XWindowChanges changes = {};
  changes.x = r.x;
  changes.y = r.y;
  changes.width = r.width;
  changes.height = r.height;
  changes.border_width = r.border_width;
  changes.sibling = r.above;
  changes.stack_mode = r.detail;
  XConfigureWindow(d, r.window, static_cast<unsigned>(r.value_mask), &changes);
}

}  // namespace

void x11_host_pump(X11Host* host) {
  // A request may name a window that is gone by now (the editor process went away).
  XErrorHandler before = XSetErrorHandler(ignore_errors);
  while (XPending(host->display) > 0) {
    XEvent e;
    XNextEvent(host->display, &e);
    if (e.type == KeyPress || e.type == KeyRelease) {
      host->keys.push_back({e.type, e.xkey.window, XLookupKeysym(&e.xkey, 0), e.xkey.state, e.xkey.time,
                            e.xkey.send_event != 0});
    }
    grant(host->display, e);
  }
  XSync(host->display, False);
  XSetErrorHandler(before);
}

Window x11_host_child(X11Host* host, Window parent, int x, int y, int width, int height) {
  Display* d = host->display;
  const Window w = XCreateSimpleWindow(d, parent, x, y, width, height, 0, 0, X11_HOST_BACKGROUND);
  if (!w) return 0;
  XMapWindow(d, w);
  XSync(d, False);
  return w;
}

void x11_host_watch_keys(X11Host* host, Window window) {
  XWindowAttributes a = {};
  XGetWindowAttributes(host->display, window, &a);
  XSelectInput(host->display, window, a.your_event_mask | KeyPressMask | KeyReleaseMask);
  XSync(host->display, False);
}

bool x11_host_size(X11Host* host, Window window, int* width, int* height) {
  XErrorHandler before = XSetErrorHandler(ignore_errors);
  XWindowAttributes a = {};
  const Status ok = XGetWindowAttributes(host->display, window, &a);
  XSync(host->display, False);
  XSetErrorHandler(before);
  if (!ok) return false;
  *width = a.width;
  *height = a.height;
  return true;
}

bool x11_host_origin(X11Host* host, Window window, int* x, int* y) {
  Window child = 0;
  return XTranslateCoordinates(host->display, window, DefaultRootWindow(host->display), 0, 0, x, y, &child) != 0;
}

bool x11_host_shot(X11Host* host, Window window, X11Shot* shot) {
  int w = 0, h = 0, left = 0, top = 0;
  if (!x11_host_size(host, window, &w, &h) || !x11_host_origin(host, window, &left, &top)) return false;
  // What the screen shows there, read from the root window: a window's own image is undefined
  // where children of another depth cover it, and the editor's window is one (32 bits, with
  // alpha), which would give a picture that never changes.
  Display* d = host->display;
  const int screen_w = DisplayWidth(d, DefaultScreen(d)), screen_h = DisplayHeight(d, DefaultScreen(d));
  if (left < 0 || top < 0 || left + w > screen_w || top + h > screen_h) return false;
  XImage* image = XGetImage(d, DefaultRootWindow(d), left, top, w, h, AllPlanes, ZPixmap);
  if (!image) return false;
  shot->width = w;
  shot->height = h;
  shot->pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) shot->pixels[static_cast<size_t>(y) * w + x] = XGetPixel(image, x, y) & 0xFFFFFF;
  }
  XDestroyImage(image);
  return true;
}

namespace {

template <typename Fn>
int count_in(int width, int height, int x, int y, int w, int h, Fn fn) {
  int n = 0;
  for (int j = y < 0 ? 0 : y; j < y + h && j < height; ++j) {
    for (int i = x < 0 ? 0 : x; i < x + w && i < width; ++i) n += fn(i, j) ? 1 : 0;
  }
  return n;
}

}  // namespace

int x11_shot_count_other(const X11Shot& s, uint32_t colour, int x, int y, int w, int h) {
  return count_in(s.width, s.height, x, y, w, h, [&](int i, int j) { return s.at(i, j) != colour; });
}

int x11_shot_count_changed(const X11Shot& a, const X11Shot& b, int x, int y, int w, int h) {
  if (a.width != b.width || a.height != b.height) return -1;
  return count_in(a.width, a.height, x, y, w, h, [&](int i, int j) { return a.at(i, j) != b.at(i, j); });
}

namespace {

bool dark(uint32_t p) { return (p >> 16) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x60; }
bool orange(uint32_t p) {
  const uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r > 0xC0 && g > 0x60 && g < 0xC0 && b < 0x70;
}

}  // namespace

bool x11_shot_shows_page(const X11Shot& s, int width, int height) {
  if (s.width < width || s.height < height) return false;
  const int darks = count_in(s.width, s.height, 0, 0, width, height, [&](int i, int j) { return dark(s.at(i, j)); });
  const int corner =
      count_in(s.width, s.height, width - 8, height - 8, 8, 8, [&](int i, int j) { return dark(s.at(i, j)); });
  // The response sits in the panel's upper part at every size.
  const int curve =
      count_in(s.width, s.height, width / 6, 0, width * 5 / 6, height / 3, [&](int i, int j) { return orange(s.at(i, j)); });
  return darks > width * height / 2 && corner == 64 && curve > 50;
}

bool x11_shot_write_ppm(const X11Shot& s, const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fprintf(f, "P6\n%d %d\n255\n", s.width, s.height);
  for (uint32_t p : s.pixels) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
    fwrite(rgb, 1, 3, f);
  }
  return fclose(f) == 0;
}

namespace {

bool run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool x11_host_press_keys(int x, int y, bool click, const std::vector<std::string>& names) {
  std::vector<std::string> args = {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "sleep", "0.1"};
  if (click) args.insert(args.end(), {"click", "1", "sleep", "0.2"});
  for (const std::string& name : names) args.insert(args.end(), {"key", name, "sleep", "0.15"});
  return run(args);
}

bool x11_host_drag(int x0, int y0, int x1, int y1) {
  // Steps of a few pixels, each a motion event, as a hand makes them.
  std::vector<std::string> args = {"xdotool", "mousemove", "--sync", std::to_string(x0), std::to_string(y0),
                                   "sleep", "0.1", "mousedown", "1", "sleep", "0.1"};
  const int steps = 12;
  for (int i = 1; i <= steps; ++i) {
    args.insert(args.end(), {"mousemove", std::to_string(x0 + (x1 - x0) * i / steps),
                             std::to_string(y0 + (y1 - y0) * i / steps), "sleep", "0.03"});
  }
  // Then out of the page's way, so that no tooltip covers what the test looks at.
  args.insert(args.end(), {"sleep", "0.1", "mouseup", "1", "sleep", "0.05", "mousemove", "0", "1079"});
  return run(args);
}

namespace {

// A /proc file's text; empty when the process is gone. Read with read(2): a process that ends
// between the open and the read fails the read with ESRCH, which a stream buffer would throw.
std::string proc_text(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[512];
  ssize_t n = 0;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  close(fd);
  return n < 0 ? std::string() : text;
}

}  // namespace

std::vector<ChildProcess> census_children() {
  std::vector<ChildProcess> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  const pid_t self = getpid();
  while (dirent* e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
    if (pid <= 0) continue;
    const std::string text = proc_text("/proc/" + std::string(e->d_name) + "/stat");
    // pid (comm) state ppid ...: the name may hold spaces and parentheses, so read after the last ')'.
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > text.size()) continue;
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == self) out.push_back({pid, text.substr(open + 1, close - open - 1), state});
  }
  closedir(proc);
  return out;
}

namespace {

int count_entries(const char* folder) {
  DIR* d = opendir(folder);
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.' ? 1 : 0;
  closedir(d);
  return n;
}

}  // namespace

int census_descriptors() { return count_entries("/proc/self/fd") - 1; }  // less opendir's own
int census_threads() { return count_entries("/proc/self/task"); }

int64_t x11_host_now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

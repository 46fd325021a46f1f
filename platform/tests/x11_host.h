// What our X11 test hosts share: a connection of their own to the test's X server (real hosts
// give plug-ins windows of theirs, made on another connection than the editor process's), plain
// parent windows, screenshots, real pointer input through the XTEST extension (xdotool), and a
// census of the test process's children, descriptors and threads, so that a test can show that
// an editor leaves nothing behind.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// The parents' background: a colour no page draws, so that a screenshot tells the page from
// the host's window.
constexpr uint32_t X11_HOST_BACKGROUND = 0xFF00FF;

// A key event that reached a window whose keys the host watches (x11_host_watch_keys).
struct X11Key {
  int type;       // KeyPress or KeyRelease
  Window window;
  unsigned long keysym;  // of the event's key code, unshifted
  unsigned state;
  Time time;
  bool sent;      // sent by a client (XSendEvent), not by the server
};

struct X11Host {
  Display* display;  // null when the server cannot be reached
  std::vector<X11Key> keys;  // what x11_host_pump read for watched windows, oldest first
};

// Connects to $DISPLAY; false without a server.
bool x11_host_open(X11Host* host);
void x11_host_close(X11Host* host);

// A mapped, undecorated top-level window at x, y of the given size, painted in the background
// colour; 0 on failure.
Window x11_host_parent(X11Host* host, int x, int y, int width, int height);
void x11_host_destroy(X11Host* host, Window window);

// A parent as an XEmbed host's socket is when it asks the plug-in to attach (GTK 2 hosts such
// as Ardour): not yet shown, because the host shows its window only after attached returns,
// and redirecting its children's map and configure requests to the host, which grants them
// from its loop (x11_host_pump) only once that runs again. Shown with x11_host_show.
Window x11_host_socket_parent(X11Host* host, int x, int y, int width, int height);
void x11_host_show(X11Host* host, Window window);

// A mapped child window of parent, as hosts make one for a plug-in's editor inside their own.
Window x11_host_child(X11Host* host, Window parent, int x, int y, int width, int height);

// Has x11_host_pump keep the key events that reach window (a host's top-level window binds
// its keys there).
void x11_host_watch_keys(X11Host* host, Window window);

// Real keys through the XTEST extension: xdotool's "key" for each name (X keysym names, "+"
// for chords) with a pause between them, the pointer first moved to (x, y) on the screen,
// where the keys go with no window manager (the server's focus follows the pointer), and
// clicked there first when click is set.
bool x11_host_press_keys(int x, int y, bool click, const std::vector<std::string>& names);

// Reads the host connection's events: grants the requests its socket parents redirect, keeps
// the key events of watched windows, drops the rest (a host's loop would dispatch them).
void x11_host_pump(X11Host* host);

// The windows directly inside parent, bottom to top.
std::vector<Window> x11_host_children(X11Host* host, Window parent);

// A window's size; false when it does not exist (any more).
bool x11_host_size(X11Host* host, Window window, int* width, int* height);

// A screenshot of what the screen shows where a window is (children and windows above it
// included), as 0xRRGGBB pixels; false when the window is gone or not wholly on the screen.
struct X11Shot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
bool x11_host_shot(X11Host* host, Window window, X11Shot* shot);

// In the rectangle x, y, w, h (clipped to the shot): pixels other than colour, and pixels that
// differ between two shots of the same size.
int x11_shot_count_other(const X11Shot& shot, uint32_t colour, int x, int y, int w, int h);
int x11_shot_count_changed(const X11Shot& a, const X11Shot& b, int x, int y, int w, int h);

// The page has loaded and its scripts have run in the rectangle (0, 0, width, height) of the
// shot: the panel's dark background covers most of it, to its far corner, and the filter
// response (drawn by the page's scripts in orange) is there. Tells the page from the empty
// light view that shows before it.
bool x11_shot_shows_page(const X11Shot& shot, int width, int height);

// Writes a shot as a binary PPM (for the eyes of whoever reads a failure).
bool x11_shot_write_ppm(const X11Shot& shot, const std::string& path);

// Real input: presses the left button at (x0, y0) on the screen, moves to (x1, y1) in steps
// and releases it, then moves the pointer to the screen's bottom left corner, through
// xdotool. False when xdotool failed.
bool x11_host_drag(int x0, int y0, int x1, int y1);

// A window's top-left corner on the screen.
bool x11_host_origin(X11Host* host, Window window, int* x, int* y);

// ---- Census of the test process ----

// Processes whose parent is this process, with their command names; zombies included.
struct ChildProcess {
  pid_t pid;
  std::string name;
  char state;  // 'Z' for a zombie
};
std::vector<ChildProcess> census_children();
int census_descriptors();
int census_threads();

// Milliseconds of a monotonic clock.
int64_t x11_host_now_ms();

// A private X server for one test program, started before its first test and ended after
// its last, and the few X calls the tests make on their own connection, as a host would.
#pragma once

#include <sys/types.h>

#include <X11/Xlib.h>

// The test program's X connection (DISPLAY is set for the processes it starts).
Display* x_display();

// Xvfb's process, which the tests' check for left-over processes leaves out.
pid_t x_server_pid();

// A plain mapped window of width by height, a child of the root: what a host gives a plug-in.
Window x_make_parent(int width, int height);

// Whether window lies somewhere below ancestor.
bool x_is_descendant(Window window, Window ancestor);

// The parent of window, or 0 if it does not exist.
Window x_parent(Window window);

// The size of window; false if it does not exist.
bool x_size(Window window, int* width, int* height);

// Whether the picture of window (with what its children show) has more than one colour.
bool x_picture_varied(Window window);

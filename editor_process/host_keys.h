// Keys the page leaves to the host (its "k" messages), sent to the host's top-level window as
// the X key events it would have got had the editor's window not had the keyboard: hosts bind
// the space bar and their shortcuts on their top-level windows.
//
// An XEmbed host may hand the keys of its window to the editor's (its socket forwards what its
// own bindings did not take); such a key, sent back, would come back again. Each key sent
// carries the time of the event it stands for, and one that returns with that time and key
// code goes no further than the page.
#pragma once

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include "editor/page_message.h"
#include "editor_process/key_symbols.h"

// A key event: the editor's window got it (seen), or the editor sent it (sent).
struct HostKeyEvent {
  int type;  // KeyPress or KeyRelease
  unsigned keycode;
  Time time;
  bool returned;  // seen: it is a key this process sent, come back
  bool matched;   // seen: a "k" message has been matched to it
};

constexpr unsigned HOST_KEYS_KEPT = 16;  // events of each kind remembered, the latest

struct HostKeys {
  Display* display;  // GDK's connection
  Window parent;     // the host's window the editor was given; 0: a top-level window of ours
  HostKeyEvent seen[HOST_KEYS_KEPT];
  HostKeyEvent sent[HOST_KEYS_KEPT];
  unsigned seen_count, sent_count;  // all ever recorded; the ring holds the last HOST_KEYS_KEPT
};

// Watches window's key events; no keys go anywhere without a parent. [main thread]
void host_keys_start(HostKeys* keys, GtkWidget* window, uint32_t parent_xid);

// Sends one KEY message to the host's top-level window, unless it stands for a key that came
// back or has no key code on this display. [main thread]
void host_keys_forward(HostKeys* keys, const PageMessage& key);

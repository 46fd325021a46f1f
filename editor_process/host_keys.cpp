// Sending the page's keys to the host's top-level window (see host_keys.h).
#include "editor_process/host_keys.h"

#include <gdk/gdkx.h>

namespace {

HostKeyEvent* slot(HostKeyEvent* ring, unsigned index) { return &ring[index % HOST_KEYS_KEPT]; }

// Whether the event is one this process sent (then it is forgotten: it returns once).
bool take_sent(HostKeys* keys, int type, unsigned keycode, Time time) {
  const unsigned first = keys->sent_count > HOST_KEYS_KEPT ? keys->sent_count - HOST_KEYS_KEPT : 0;
  for (unsigned i = first; i < keys->sent_count; ++i) {
    HostKeyEvent* e = slot(keys->sent, i);
    if (e->type == type && e->keycode == keycode && e->time == time && !e->matched) {
      e->matched = true;
      return true;
    }
  }
  return false;
}

// Every key event the window gets goes through here before its focus widget (the page's
// view) sees it; the page's "k" message for it comes later.
gboolean on_key_event(GtkWidget*, GdkEvent* event, gpointer user_data) {
  HostKeys* keys = static_cast<HostKeys*>(user_data);
  const GdkEventKey& k = event->key;
  const int type = k.type == GDK_KEY_PRESS ? KeyPress : KeyRelease;
  HostKeyEvent* e = slot(keys->seen, keys->seen_count++);
  *e = HostKeyEvent{type, k.hardware_keycode, Time(k.time), false, false};
  e->returned = k.send_event != 0 && take_sent(keys, type, k.hardware_keycode, Time(k.time));
  return FALSE;
}

// The latest key event of that kind and key not yet matched, which the page's key stands for,
// or null. Older ones of the same kind and key are the page's own or came back, and the page
// said nothing for them: they are matched too, so that none stands for a later key.
HostKeyEvent* match_seen(HostKeys* keys, int type, unsigned keycode) {
  const unsigned first = keys->seen_count > HOST_KEYS_KEPT ? keys->seen_count - HOST_KEYS_KEPT : 0;
  HostKeyEvent* latest = nullptr;
  for (unsigned i = keys->seen_count; i-- > first;) {
    HostKeyEvent* e = slot(keys->seen, i);
    if (e->matched || e->type != type || e->keycode != keycode) continue;
    if (latest == nullptr) latest = e;
    e->matched = true;
  }
  return latest;
}

// The top-level window that holds window: the last one below the root on the way up. 0 when
// the way cannot be asked (a window on it is gone).
Window top_level(Display* display, Window window) {
  GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(display);
  gdk_x11_display_error_trap_push(gdk_display);
  Window top = window;
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    const Status status = XQueryTree(display, top, &root, &parent, &children, &count);
    if (children) XFree(children);
    if (status == 0) {
      top = 0;
      break;
    }
    if (parent == root || parent == 0) break;
    top = parent;
  }
  if (gdk_x11_display_error_trap_pop(gdk_display) != 0) return 0;
  return top;
}

}  // namespace

void host_keys_start(HostKeys* keys, GtkWidget* window, uint32_t parent_xid) {
  *keys = HostKeys{};
  keys->display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  keys->parent = Window(parent_xid);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_event), keys);
  g_signal_connect(window, "key-release-event", G_CALLBACK(on_key_event), keys);
}

void host_keys_forward(HostKeys* keys, const PageMessage& key) {
  if (keys->parent == 0 || key.kind != PAGE_MESSAGE_KEY) return;
  const uint32_t keysym = host_keysym(key.key_vk, key.text);
  const KeyCode code = keysym ? XKeysymToKeycode(keys->display, keysym) : 0;
  if (code == 0) return;
  const int type = key.key_phase == PAGE_KEY_UP ? KeyRelease : KeyPress;
  const HostKeyEvent* original = match_seen(keys, type, code);
  if (original != nullptr && original->returned) return;
  const Window top = top_level(keys->display, keys->parent);
  if (top == 0) return;
  XEvent event = {};
  XKeyEvent& k = event.xkey;
  k.type = type;
  k.display = keys->display;
  k.window = top;
  k.root = DefaultRootWindow(keys->display);
  k.subwindow = None;
  k.time = original != nullptr ? original->time : CurrentTime;
  k.state = host_key_state(key.key_modifiers);
  k.keycode = code;
  k.same_screen = True;
  *slot(keys->sent, keys->sent_count++) = HostKeyEvent{type, code, k.time, false, false};
  GdkDisplay* gdk_display = gdk_x11_lookup_xdisplay(keys->display);
  gdk_x11_display_error_trap_push(gdk_display);
  XSendEvent(keys->display, top, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  XFlush(keys->display);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
}

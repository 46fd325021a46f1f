// The Linux editor's own record and what its files share (editor_linux.cpp: creation, the
// public functions and teardown; editor_linux_reader.cpp: the reader thread).
//
// How the pieces fit: the page runs in a process of its own, "yawpa-editor" beside the
// plug-in binary, which shows it with WebKitGTK inside the host's X11 window (the plug-in
// links no toolkit: one GTK per process, GLib's loop and WebKit's thread binding would fight
// the host's). editor_create starts it with posix_spawn and one end of a socket pair, then
// waits until it says "r XID". Both directions carry one message per line (helper_line.h).
//
// One reader thread per Editor owns the socket: it reads the process's lines, stores the
// page's values in the cache, queues gestures for the host thread (editor_idle runs them,
// editor_wake_fd says when), serves "g" from the cache and calls the message handler for "m";
// and it writes what the outbox holds whenever the socket has room. Nobody else touches the
// socket until the thread has been joined, so no caller ever waits for the process: the
// host's calls only queue (editor_linux_outbox.h) and kick the thread.
//
// A process that ends (exit, crash, its parent window gone) shows as end of file: the reader
// thread reaps it and the Editor stays, doing nothing, until editor_destroy.
#pragma once

#if defined(__linux__)

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "editor/editor.h"
#include "editor/linux/editor_linux_gestures.h"
#include "editor/linux/editor_linux_outbox.h"
#include "editor/linux/editor_linux_process.h"

// The editor process's file name in the loader folder.
constexpr char EDITOR_PROCESS_NAME[] = "yawpa-editor";

// How long editor_create waits for "r", and how long editor_destroy (or a closed socket)
// gives the process to exit before it is killed. A process that cannot start exits, and its
// end of file ends the wait at once; the time-out only bounds one that hangs, so it is long
// enough for a first start of GTK on a loaded machine, which has taken over 10 s.
constexpr int EDITOR_READY_TIMEOUT_MS = 30000;
constexpr int EDITOR_EXIT_GRACE_MS = 2000;

enum EditorStart : uint8_t { EDITOR_STARTING, EDITOR_READY, EDITOR_FAILED };

struct Editor {
  uintptr_t web_window;                   // the XID of "r"; set once, before editor_create returns
  EditorCallbacks callbacks;              // the adapter's, used on the host thread
  EditorMessageHandler message_handler;   // the adapter's, or both members null
  uint32_t parameter_count;
  std::atomic<uint32_t>* values;          // the cache: bits of the last value either way
  int socket_fd;                          // our end, non-blocking; the reader thread's
  int kick_fd;                            // eventfd: the outbox has lines, or stop_requested
  ChildProcess child;                     // the reader thread's until joined
  Outbox outbox;
  GestureQueue gestures;
  pthread_mutex_t start_lock;             // guards start and web_window during start-up
  pthread_cond_t start_changed;
  uint8_t start_signal_made;              // start_lock and start_changed exist
  EditorStart start;
  pthread_t reader_thread;
  uint8_t reader_started;
  std::atomic<uint8_t> stop_requested;
  uint8_t line_cut;                       // the reader left a line half-written (read after join)
  int exit_grace_ms;
  int32_t width;                          // as last set; host thread
  int32_t height;
};

// [reader thread] Its whole life: see above. arg is the Editor.
void* editor_reader_main(void* arg);

// Wakes the reader thread. [any thread]
void editor_kick(Editor* editor);

// How many answers to the page's "g" have been handed to the socket, for tests that watch a
// real page ask. [any thread]
uint32_t editor_linux_get_all_answers(const Editor* editor);

// Tests shorten the waits so that a process that never answers fails fast. [before any
// editor opens]
void editor_linux_set_timeouts(int ready_ms, int exit_grace_ms);

#endif  // __linux__

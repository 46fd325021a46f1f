// Test support for the Linux editor: an adapter that records its callbacks and the message
// handler's texts, an editor opened on the fake editor process (fake_editor.cpp) in a chosen
// start-up mode, and a census of what the process holds.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "editor/editor.h"

// One adapter callback as it arrived.
struct AdapterCall {
  char kind;  // 'b', 's', 'e'
  uint32_t index;
  uint32_t bits;
  pthread_t thread;
};

struct Recorder {
  std::string loader_dir = YAWPA_FAKE_EDITOR_DIR;
  std::string resources_dir;  // its last folder name is the fake's start-up mode
  std::vector<AdapterCall> calls;  // host thread only
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> texts;  // the handlers', in order (the preset handler's after "preset ")
  std::function<void(Editor*, const std::string&)> on_text;  // runs inside the handler
};

// Callbacks and handler that record into recorder.
EditorCallbacks recorder_callbacks(Recorder* recorder);
EditorMessageHandler recorder_handler(Recorder* recorder);

// An editor on the fake process in mode, as a child of parent (0: top-level).
Editor* open_fake(Recorder* recorder, const std::string& mode, uintptr_t parent = 1234);

// Sends a command to the fake process (see fake_editor.cpp).
void fake(Editor* editor, const std::string& command);

// Waits up to 10 s for a handler text equal to text after the first `from` texts; its
// position, or -1.
int wait_text(Recorder* recorder, const std::string& text, size_t from = 0);

// Makes the fake echo a fresh marker and waits for it: everything the fake did before has
// reached the plug-in. The marker's position, or -1.
int sync_fake(Editor* editor, Recorder* recorder);

std::vector<std::string> texts_since(Recorder* recorder, size_t from);

// Descriptors, threads and child processes of this process.
struct Census {
  int descriptors;
  int threads;
  bool children;  // any child, running or a zombie
};
Census take_census();

// The census once it matches before, or after 2 s: a thread that pthread_join has returned for
// may still be listed in /proc for a moment while the kernel finishes its exit, so a census
// right after a join can count one thread too many. A real leak never settles. [test thread]
Census settled_census(const Census& before);

// A census to compare against, with the fewest threads and descriptors of a few taken 5 ms
// apart, for the same reason. [test thread]
Census baseline_census();

// Waits up to 10 s until this process has no child left. [test thread]
bool wait_no_children();

// Hex bits as the page writes them.
std::string hex8(uint32_t bits);

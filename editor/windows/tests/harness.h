// Test support for the Windows editor tests: the stand-in runtime's controls, a host window
// owned by the test thread (as in every host), an adapter that records its callbacks, a
// census of what a process holds, and a message pump with a deadline, so that a test that
// would hang fails instead.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/windows/tests/standin/standin_control.h"

// The stand-in, loaded by the test (the editor loads the same module again).
struct Standin {
  HMODULE module;
  StandinControl control;
};

// Loads the stand-in and finds its controls; false if anything is missing. [test thread]
bool standin_load(Standin* standin);
void standin_unload(Standin* standin);
std::string standin_log(const Standin& standin);
// Folder of the stand-in, as the editor's callbacks return it (a Windows path).
const char* standin_folder();

// One adapter callback as the host thread saw it.
struct AdapterCall {
  char kind;  // 'b', 's', 'e'
  uint32_t index;
  uint32_t bits;
  DWORD thread;
};

// An adapter: folders, recorded callbacks, and an optional action inside param_set.
struct Adapter {
  std::string loader_dir;
  std::string resources_dir;
  std::mutex lock;
  std::vector<AdapterCall> calls;
  std::atomic<size_t> call_count{0};  // calls.size(), readable without the lock
  std::function<void(AdapterCall)> inside_callback;  // runs inside every callback
  Editor* editor = nullptr;
};

// Callbacks that record into adapter. [test thread]
EditorCallbacks adapter_callbacks(Adapter* adapter);
std::vector<AdapterCall> adapter_calls(Adapter* adapter);

// A visible top-level window of the test thread with a 700 by 677 client area.
HWND host_window_create();

// Serves the test thread's messages until done() holds; false after timeout_ms. [test thread]
bool pump_until(const std::function<bool()>& done, DWORD timeout_ms = 20000);

// What a process holds that an editor could leave behind.
struct Census {
  int windows;        // top-level windows of this process and children of the host window
  int threads;        // threads of this process
  int temp_entries;   // "vin*" names in the temporary folder
  long handles;       // open handles of this process
};
Census census_take(HWND host_window);

// Uses once what the system sets up on first use and keeps for the process (shell32's file
// operations keep a handle after the first deletion), so that a census does not count it as
// the editor's. [test thread]
void census_warm_up();

// Waits (serving messages) until the census matches before, since an ended thread may take a
// moment to disappear; returns the last census taken.
Census census_settle(const Census& before, HWND host_window, bool compare_windows = true);

// Live blocks of the C allocator taken by code linked into the test program (the editor's
// own allocations) since the last reset. [any thread]
void allocations_reset();
long allocations_live();
long allocations_made();

// Blocks of the COM task allocator alive in the process, counted by a malloc spy from the
// first call on: strings the runtime hands out must be freed by the editor, and the editor's
// own ones by their readers. [test thread registers; any thread counts]
long task_memory_live();

// A file in the temporary folder named like the editor's data folders; false if none.
bool temp_entry_exists(const std::wstring& name);

// Hex text of a float's bits, as the page writes it.
uint32_t bits_of(float value);
float float_of(uint32_t bits);

// Ends the process with a failure if it is still alive after seconds: a deadlock in the
// editor must fail the test run, never hang it. Disarmed when it goes out of scope.
struct Watchdog {
  explicit Watchdog(DWORD seconds, const char* what);
  ~Watchdog();
  HANDLE disarm;
  HANDLE thread;
  DWORD seconds;
  const char* what;
};

// What open_external would have started, captured instead of running it.
void external_capture_start();
std::vector<std::string> external_commands();

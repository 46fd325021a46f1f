// Test support: a child process started from an executable beside the running test, with a
// pipe to its standard input and one from its standard output, on Windows (CreateProcessW,
// which under Wine starts the child in the same Wine) and POSIX (posix_spawn). The child
// inherits the test's environment, store folder variable included.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/types.h>
#endif

struct ChildProcess {
#if defined(_WIN32)
  HANDLE process;
  HANDLE to_child;
  HANDLE from_child;
#else
  pid_t pid;
  int to_child;
  int from_child;
#endif
  std::string pending;  // read from the child beyond the last line returned
};

// Starts the program named (no ".exe") from the test executable's own folder. false when it
// could not be started.
bool child_start(ChildProcess* child, const std::string& program);

// Writes text to the child's input; false when the child is gone.
bool child_write(ChildProcess* child, const std::string& text);

// Reads one line of the child's output, without its line feed; false at its end.
bool child_read_line(ChildProcess* child, std::string* line);

// Closes the child's input, waits for it to end and returns its exit code (-1 if unknown).
int child_finish(ChildProcess* child);

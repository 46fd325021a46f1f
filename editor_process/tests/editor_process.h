// The plug-in's end of the editor process, as the tests drive it: the process started with
// posix_spawn and one end of a socket pair, lines sent and received with the line codec and
// time limits (watchdogs that fail a test, never measurements).
#pragma once

#include <sys/types.h>

#include <deque>
#include <string>
#include <vector>

#include "editor/linux/helper_line.h"

// How long a test waits for anything before it fails; generous, as machines are loaded.
constexpr double EDITOR_WAIT_S = 30.0;

struct EditorProcess {
  pid_t pid = 0;
  int fd = -1;                     // our end of the socket
  HelperLineReader reader;
  std::deque<std::string> lines;   // received, decoded, not yet taken
  bool eof = false;
  int status = -1;                 // waitpid status once reaped

  EditorProcess();
  ~EditorProcess();                // kills and reaps a process that is still running
};

// The built yawpa-editor's path.
const char* editor_program();

// Starts program with argv[1..] = args. "FD" in args stands for the socket's descriptor in
// the child. env: extra "NAME=value" entries. False if it could not be started.
bool editor_start(EditorProcess* process, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {});

// Starts the editor on page into parent with the given size.
bool editor_start_page(EditorProcess* process, const std::string& page, unsigned long parent, int width, int height,
                       const std::vector<std::string>& env = {});

// Sends one line (escaped on the way), reading meanwhile so that neither side can block.
bool editor_send(EditorProcess* process, const std::string& line);

// The next line, waiting up to seconds; false on time-out or end of file.
bool editor_next_line(EditorProcess* process, std::string* line, double seconds = EDITOR_WAIT_S);

// Skips lines until one equals wanted; false on time-out or end of file.
bool editor_wait_for(EditorProcess* process, const std::string& wanted, double seconds = EDITOR_WAIT_S);

// Waits for the "r XID" line and returns XID, or 0.
unsigned long editor_wait_ready(EditorProcess* process);

// Closes our end of the socket.
void editor_close_socket(EditorProcess* process);

// Waits up to seconds for the process to end; false if it still runs.
bool editor_wait_exit(EditorProcess* process, double seconds = EDITOR_WAIT_S);

// The test program's children other than its X server (WebKit's processes come to it when
// their parent dies), reaping those that have ended, until none is left or seconds pass.
std::vector<pid_t> editor_lingering_children(double seconds = EDITOR_WAIT_S);

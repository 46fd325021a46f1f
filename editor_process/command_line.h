// The editor process's command line, read strictly: the plug-in that starts the process is
// the only caller, so anything it would never write is refused rather than guessed at.
//   yawpa-editor --socket FD --parent XID --page PATH --size W H
// Each option exactly once, in any order, nothing else.
#pragma once

#include <cstdint>

// An X11 resource id has 29 bits; the server never hands out larger ones.
constexpr uint32_t EDITOR_XID_MAX = 0x1FFFFFFF;

struct HelperOptions {
  int socket_fd;          // the connected stream socket to the plug-in, inherited
  uint32_t parent_xid;    // the X11 window to embed into; 0 for a top-level window
  const char* page_path;  // absolute path of index.html, UTF-8; points into argv
  int32_t width;          // page window size in pixels, 1..EDITOR_MAX_SIDE
  int32_t height;
};

// Fills *options from argv[1..argc); false, with *options unspecified, for a missing,
// repeated or unknown option, a number that is not canonical decimal or out of range, or a
// page path that is not absolute UTF-8. Checks no file and no descriptor. [main thread]
bool helper_options_parse(HelperOptions* options, int argc, const char* const* argv);

// What the editor process says to the plug-in on Linux, one decoded line (helper_line.h) at a
// time: "r XID" once its window exists, "p TEXT" for each message the page posted. Pure and
// portable, so that the fuzzer reads lines exactly as the editor does.
#pragma once

#include <cstddef>
#include <cstdint>

enum ProcessLineKind : uint8_t {
  PROCESS_LINE_IGNORED = 0,  // unknown, malformed, or a page text that is not clean UTF-8
  PROCESS_LINE_READY,        // "r XID": the window the host treats as the editor's widget
  PROCESS_LINE_PAGE,         // "p TEXT": a page message for page_message_parse
};

struct ProcessLine {
  ProcessLineKind kind;
  uint32_t window;   // READY: the X11 window id, 1..0xFFFFFFFF
  const char* text;  // PAGE: borrowed from the line, NUL-terminated, valid UTF-8, no inner NUL
};

// Reads one decoded line of length bytes (line[length] is NUL). The XID is plain decimal
// digits and nothing else, without sign or leading zero; a page text holding a NUL would be
// cut short by every reader after this one, so it is refused whole. [any thread]
ProcessLine process_line_parse(const char* line, size_t length);

// The plug-in's commands to the editor process, one per decoded line of the stream:
//   "p TEXT"  post TEXT to the page
//   "z W H"   resize the page window (decimal, each side 1..EDITOR_MAX_SIDE)
//   "x MILLE" the screen's scale in thousandths (decimal, 500..4000; helper_line.h)
//   "q"       close and exit
// Anything else, including a "z" or "x" out of range, is no command and is ignored.
#pragma once

#include <cstddef>
#include <cstdint>

enum HelperCommandKind : uint8_t {
  HELPER_COMMAND_NONE,  // unknown or malformed: ignore
  HELPER_COMMAND_POST,
  HELPER_COMMAND_SIZE,
  HELPER_COMMAND_QUIT,
  HELPER_COMMAND_SCALE,
};

struct HelperCommand {
  HelperCommandKind kind;
  const char* text;  // POST: the text, inside the line (it may hold NULs)
  size_t length;     // POST: bytes of text
  int32_t width;     // SIZE: pixels
  int32_t height;
  double scale;      // SCALE: 0.5..4
};

// Reads one decoded line (line[0..length), which may hold NULs). [any thread]
HelperCommand helper_command_parse(const char* line, size_t length);

// Reading the editor process's lines (see process_line.h).
#include "editor/linux/process_line.h"

#include <cstring>

#include "editor/utf8.h"

namespace {

constexpr ProcessLine IGNORED{PROCESS_LINE_IGNORED, 0, nullptr};

// Plain decimal, 1 to 0xFFFFFFFF, digits only and all of them: "07", "+7", "7 " are refused.
bool read_window(const char* digits, size_t length, uint32_t* out) {
  if (length == 0 || length > 10 || digits[0] == '0') return false;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (digits[i] < '0' || digits[i] > '9') return false;
    value = value * 10 + uint64_t(digits[i] - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  *out = uint32_t(value);
  return true;
}

ProcessLine read_ready(const char* line, size_t length) {
  ProcessLine ready{PROCESS_LINE_READY, 0, nullptr};
  return read_window(line + 2, length - 2, &ready.window) ? ready : IGNORED;
}

ProcessLine read_page(const char* line, size_t length) {
  const char* text = line + 2;
  const size_t text_length = length - 2;
  if (memchr(text, '\0', text_length) != nullptr || !utf8_valid(text, text_length)) return IGNORED;
  return ProcessLine{PROCESS_LINE_PAGE, 0, text};
}

}  // namespace

ProcessLine process_line_parse(const char* line, size_t length) {
  if (line == nullptr || length < 2 || line[1] != ' ') return IGNORED;
  switch (line[0]) {
    case 'r': return read_ready(line, length);
    case 'p': return read_page(line, length);
    default: return IGNORED;
  }
}

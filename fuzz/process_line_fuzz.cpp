// Arbitrary decoded lines through the reader of the editor process's lines, and the page
// texts it lets through on into the page protocol's reader, as the Linux editor does: a READY
// line must be exactly "r" and the decimal of its window, a page text must be the rest of the
// line, free of NUL and valid UTF-8 by an independent check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/page_message.h"
#include "editor/linux/process_line.h"

namespace {

// Decodes every sequence by arithmetic on code points instead of the table of byte ranges.
bool independent_utf8(const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n;) {
    uint32_t c = s[i];
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > n) return false;
    if (len > 1) c &= 0x7Fu >> len;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const ProcessLine parsed = process_line_parse(line.c_str(), line.size());
  if (parsed.kind == PROCESS_LINE_READY) {
    char expected[16];
    snprintf(expected, sizeof expected, "r %u", unsigned(parsed.window));
    if (parsed.window == 0 || line != expected) abort();
  }
  const bool page_shape = size >= 2 && line[0] == 'p' && line[1] == ' ' &&
                          memchr(line.data() + 2, '\0', size - 2) == nullptr && independent_utf8(data + 2, size - 2);
  if ((parsed.kind == PROCESS_LINE_PAGE) != page_shape) abort();
  if (parsed.kind == PROCESS_LINE_PAGE) {
    if (parsed.text != line.c_str() + 2) abort();
    page_message_parse(parsed.text, 36);
  }
  return 0;
}

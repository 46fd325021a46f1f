// Arbitrary streams through the line reader, cut at a point the input chooses, with a small
// limit so that the oversize path is reached: every delivered line must escape to one line
// that a second reader decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>

#include "editor/linux/helper_line.h"

namespace {

struct Expected {
  const char* line;
  size_t length;
  int seen;
};

void compare_line(void* user_data, const char* line, size_t length) {
  Expected* expected = static_cast<Expected*>(user_data);
  if (length != expected->length || memcmp(line, expected->line, length) != 0) abort();
  ++expected->seen;
}

void check_line(void*, const char* line, size_t length) {
  if (line[length] != '\0') abort();
  std::string escaped(helper_line_escaped_size(line, length), '\0');
  if (helper_line_escape(escaped.data(), line, length) != escaped.size()) abort();
  if (memchr(escaped.data(), '\n', escaped.size()) != nullptr) abort();
  escaped.push_back('\n');
  Expected expected = {line, length, 0};
  HelperLineReader again;
  helper_line_reader_init(&again, HELPER_LINE_LIMIT);
  helper_line_reader_feed(&again, escaped.data(), escaped.size(), compare_line, &expected);
  helper_line_reader_free(&again);
  if (expected.seen != 1) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t cut = data[0] % size;
  HelperLineReader reader;
  helper_line_reader_init(&reader, 64);
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  helper_line_reader_feed(&reader, bytes, cut, check_line, nullptr);
  helper_line_reader_feed(&reader, bytes + cut, size - 1 - cut, check_line, nullptr);
  helper_line_reader_free(&reader);
  return 0;
}

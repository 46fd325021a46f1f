// Fuzz target: a page message as a hostile page could post it (after its conversion to
// UTF-8, which ends at the first NUL). Every outcome is held to what the editor relies on:
// - a gesture's index is below the parameter count, a text payload lies inside the message;
// - whatever is read as a gesture, the C library's "%x %x" reads the same two numbers too
//   (ours refuses more: signs and numbers beyond 32 bits, never accepts other values);
// - the value message written for an accepted gesture reads back to the same index and bits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/page_message.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

bool is_gesture(PageMessageKind kind) {
  return kind == PAGE_MESSAGE_BEGIN || kind == PAGE_MESSAGE_SET || kind == PAGE_MESSAGE_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the parameter count, as small counts sharpen the bound checks.
  const uint64_t counts[] = {0, 1, 36, 0xFFFFFFFFull, 0x100000000ull};
  uint64_t count = counts[data[0] % 5];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text.resize(strlen(text.c_str()));
  PageMessage m = page_message_parse(text.c_str(), count);
  require(m.kind <= PAGE_MESSAGE_PRESET);
  if (m.kind == PAGE_MESSAGE_TEXT || m.kind == PAGE_MESSAGE_PRESET) require(m.text == text.c_str() + 2 && text.size() >= 2);
  if (m.kind == PAGE_MESSAGE_PRESET) require(text[0] == 'p');
  if (!is_gesture(m.kind)) return 0;
  require(m.index < count);
  require(text[0] == "?bse"[m.kind]);
  unsigned index = 0, bits = 0;
  require(sscanf(text.c_str() + 2, "%x %x", &index, &bits) == 2);
  require(index == m.index && bits == m.bits);
  char out[PAGE_VALUE_TEXT_SIZE];
  page_format_value(out, m.index, m.bits);
  PageMessage back = page_message_parse(out, count);
  require(back.kind == PAGE_MESSAGE_SET && back.index == m.index && back.bits == m.bits);
  return 0;
}

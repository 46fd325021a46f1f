#include "editor/page_message.h"

namespace {

// The white space of the C locale, which is what the page's "%x %x" form allows.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One number: white space, an optional 0x or 0X, at least one digit. Leading zeros are free;
// a ninth significant digit would overflow 32 bits and refuses the number. Advances *cursor
// past the digits.
bool read_hex32(const char** cursor, uint32_t* out) {
  const char* p = *cursor;
  while (is_space(*p)) ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0) p += 2;
  if (hex_digit(*p) < 0) return false;
  uint64_t value = 0;
  for (int digit; (digit = hex_digit(*p)) >= 0; ++p) {
    value = value * 16 + uint64_t(digit);
    if (value > 0xFFFFFFFFu) return false;
  }
  *out = uint32_t(value);
  *cursor = p;
  return true;
}

PageMessage read_gesture(PageMessageKind kind, const char* payload, uint64_t parameter_count) {
  PageMessage m{PAGE_MESSAGE_IGNORED, 0, 0, nullptr};
  uint32_t index = 0, bits = 0;
  if (!read_hex32(&payload, &index) || !read_hex32(&payload, &bits)) return m;
  if (index >= parameter_count) return m;
  m.kind = kind;
  m.index = index;
  m.bits = bits;
  return m;
}

}  // namespace

PageMessage page_message_parse(const char* text, uint64_t parameter_count) {
  const PageMessage ignored{PAGE_MESSAGE_IGNORED, 0, 0, nullptr};
  if (text == nullptr || text[0] == '\0') return ignored;
  if (text[0] == 'g') return PageMessage{PAGE_MESSAGE_GET_ALL, 0, 0, nullptr};
  // Every other message has a payload from the third character on; one that ends at or
  // before the separator has none.
  if (text[1] == '\0') return ignored;
  const char* payload = text + 2;
  switch (text[0]) {
    case 'b': return read_gesture(PAGE_MESSAGE_BEGIN, payload, parameter_count);
    case 's': return read_gesture(PAGE_MESSAGE_SET, payload, parameter_count);
    case 'e': return read_gesture(PAGE_MESSAGE_END, payload, parameter_count);
    case 'm': return PageMessage{PAGE_MESSAGE_TEXT, 0, 0, payload};
    default: return ignored;
  }
}

void page_format_value(char out[PAGE_VALUE_TEXT_SIZE], uint32_t index, uint32_t bits) {
  static const char digits[] = "0123456789abcdef";
  out[0] = 's';
  out[1] = ' ';
  for (int i = 0; i < 8; ++i) out[2 + i] = digits[(index >> (28 - 4 * i)) & 0xF];
  out[10] = ' ';
  for (int i = 0; i < 8; ++i) out[11 + i] = digits[(bits >> (28 - 4 * i)) & 0xF];
  out[19] = '\0';
}

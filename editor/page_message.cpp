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
  PageMessage m{PAGE_MESSAGE_IGNORED, 0, 0, nullptr, PAGE_KEY_DOWN, 0, 0};
  uint32_t index = 0, bits = 0;
  if (!read_hex32(&payload, &index) || !read_hex32(&payload, &bits)) return m;
  if (index >= parameter_count) return m;
  m.kind = kind;
  m.index = index;
  m.bits = bits;
  return m;
}

bool is_code_character(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One to `digits` hexadecimal digits and the space after them; advances *cursor past both.
bool read_key_number(const char** cursor, int digits, uint32_t* out) {
  const char* p = *cursor;
  uint32_t value = 0;
  int n = 0;
  for (int digit; n < digits && (digit = hex_digit(*p)) >= 0; ++p, ++n) value = value * 16 + uint32_t(digit);
  if (n == 0 || *p != ' ') return false;
  *out = value;
  *cursor = p + 1;
  return true;
}

// "d 20 0 Space" and its kin: the payload of a "k" message.
PageMessage read_key(const char* payload) {
  PageMessage m{PAGE_MESSAGE_IGNORED, 0, 0, nullptr, PAGE_KEY_DOWN, 0, 0};
  PageKeyPhase phase;
  switch (payload[0]) {
    case 'd': phase = PAGE_KEY_DOWN; break;
    case 'r': phase = PAGE_KEY_REPEAT; break;
    case 'u': phase = PAGE_KEY_UP; break;
    default: return m;
  }
  if (payload[1] != ' ') return m;
  const char* p = payload + 2;
  uint32_t vk = 0, modifiers = 0;
  if (!read_key_number(&p, 2, &vk) || !read_key_number(&p, 1, &modifiers)) return m;
  if (vk == 0 || vk > 254 || modifiers > 15) return m;
  size_t length = 0;
  while (is_code_character(p[length])) ++length;
  if (length == 0 || length > PAGE_KEY_CODE_MAX || p[length] != '\0') return m;
  m.kind = PAGE_MESSAGE_KEY;
  m.text = p;
  m.key_phase = phase;
  m.key_vk = uint8_t(vk);
  m.key_modifiers = uint8_t(modifiers);
  return m;
}

}  // namespace

PageMessage page_message_parse(const char* text, uint64_t parameter_count) {
  const PageMessage ignored{PAGE_MESSAGE_IGNORED, 0, 0, nullptr, PAGE_KEY_DOWN, 0, 0};
  if (text == nullptr || text[0] == '\0') return ignored;
  if (text[0] == 'g') return PageMessage{PAGE_MESSAGE_GET_ALL, 0, 0, nullptr, PAGE_KEY_DOWN, 0, 0};
  // Every other message has a payload from the third character on; one that ends at or
  // before the separator has none.
  if (text[1] == '\0') return ignored;
  const char* payload = text + 2;
  switch (text[0]) {
    case 'b': return read_gesture(PAGE_MESSAGE_BEGIN, payload, parameter_count);
    case 's': return read_gesture(PAGE_MESSAGE_SET, payload, parameter_count);
    case 'e': return read_gesture(PAGE_MESSAGE_END, payload, parameter_count);
    case 'm': return PageMessage{PAGE_MESSAGE_TEXT, 0, 0, payload, PAGE_KEY_DOWN, 0, 0};
    case 'k': return read_key(payload);
    case 'p': return PageMessage{PAGE_MESSAGE_PRESET, 0, 0, payload, PAGE_KEY_DOWN, 0, 0};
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

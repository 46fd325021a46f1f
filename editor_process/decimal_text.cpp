// Canonical unsigned decimals (see decimal_text.h).
#include "editor_process/decimal_text.h"

bool decimal_text_read(const char* text, size_t length, uint64_t max, uint64_t* value) {
  if (length == 0 || (text[0] == '0' && length > 1)) return false;
  uint64_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    const uint64_t digit = uint64_t(c - '0');
    // n * 10 + digit > max, asked without overflowing.
    if (digit > max || n > (max - digit) / 10) return false;
    n = n * 10 + digit;
  }
  *value = n;
  return true;
}

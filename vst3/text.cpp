#include "vst3/text.h"

#include <cstdint>
#include <cstdlib>

#include "dsp/param_text.h"

int vst3_utf16_from_utf8(vst3_char16* out, size_t capacity, const char* text) {
  if (capacity == 0) return -1;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = 0;
  while (*s) {
    uint32_t cp;
    int extra;
    if (*s < 0x80) {
      cp = *s;
      extra = 0;
    } else if ((*s & 0xE0) == 0xC0) {
      cp = *s & 0x1F;
      extra = 1;
    } else if ((*s & 0xF0) == 0xE0) {
      cp = *s & 0x0F;
      extra = 2;
    } else if ((*s & 0xF8) == 0xF0) {
      cp = *s & 0x07;
      extra = 3;
    } else {
      goto refuse;
    }
    ++s;
    for (int i = 0; i < extra; ++i, ++s) {
      if ((*s & 0xC0) != 0x80) goto refuse;
      cp = (cp << 6) | (*s & 0x3F);
    }
    // Overlong forms, surrogates and values beyond the code space are not characters.
    static const uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) goto refuse;
    if (cp >= 0x10000) {
      if (n + 2 >= capacity) goto refuse;
      cp -= 0x10000;
      out[n++] = static_cast<vst3_char16>(0xD800 + (cp >> 10));
      out[n++] = static_cast<vst3_char16>(0xDC00 + (cp & 0x3FF));
    } else {
      if (n + 1 >= capacity) goto refuse;
      out[n++] = static_cast<vst3_char16>(cp);
    }
  }
  out[n] = 0;
  return static_cast<int>(n);
refuse:
  out[0] = 0;
  return -1;
}

namespace {

// The code point at text[*i], moving *i past it; -1 for a lone surrogate.
int32_t next_code_point(const vst3_char16* text, size_t length, size_t* i) {
  const uint32_t u = text[(*i)++];
  if (u < 0xD800 || u > 0xDFFF) return static_cast<int32_t>(u);
  if (u > 0xDBFF || *i >= length) return -1;
  const uint32_t low = text[*i];
  if (low < 0xDC00 || low > 0xDFFF) return -1;
  ++*i;
  return static_cast<int32_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
}

}  // namespace

char* vst3_utf8_from_utf16(const vst3_char16* text, size_t length) {
  // Every unit becomes at most three bytes (a pair of units four).
  if (length > (SIZE_MAX - 1) / 3) return nullptr;
  char* out = static_cast<char*>(malloc(length * 3 + 1));
  if (!out) return nullptr;
  size_t n = 0;
  for (size_t i = 0; i < length;) {
    const int32_t cp = next_code_point(text, length, &i);
    if (cp < 0) {
      free(out);
      return nullptr;
    }
    const uint32_t c = static_cast<uint32_t>(cp);
    if (c < 0x80) {
      out[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      out[n++] = static_cast<char>(0xC0 | (c >> 6));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out[n++] = static_cast<char>(0xE0 | (c >> 12));
      out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out[n++] = static_cast<char>(0xF0 | (c >> 18));
      out[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out[n] = '\0';
  return out;
}

void vst3_value_text(double v, vst3_char16 out[128]) { param_value_text(v, out); }

bool vst3_text_value(const vst3_char16* text, double* value) { return param_text_value(text, value); }

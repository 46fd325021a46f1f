#include "vst3/text.h"

#include <cstdint>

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

// A digit from a truncated quotient. Rounding in the subtractions can leave a quotient a
// hair outside 0..9; the digit stays a digit.
vst3_char16 digit_of(double quotient) {
  int d = static_cast<int>(quotient);
  if (d < 0) d = 0;
  if (d > 9) d = 9;
  return static_cast<vst3_char16>(u'0' + d);
}

}  // namespace

void vst3_value_text(double v, vst3_char16 out[128]) {
  size_t n = 0;
  if (v < 0) {
    out[n++] = u'-';
    v = -v;
  }
  // The callers limit their values; this only keeps a stray one from looping forever.
  if (!(v < 1e15)) v = 0;
  if (v < 1) {
    out[n++] = u'0';
  } else {
    double p = 1;
    while (!(p > v)) p *= 10;
    for (double q = p * 0.1; q >= 1; q *= 0.1) {
      const vst3_char16 d = digit_of(v / q);
      out[n++] = d;
      v -= (d - u'0') * q;
    }
  }
  out[n++] = u'.';
  const vst3_char16 tenths = digit_of(v / 0.1);
  v -= (tenths - u'0') * 0.1;
  out[n++] = tenths;
  out[n++] = digit_of(v / 0.010000000000000002);
  out[n] = 0;
}

double vst3_text_value(const vst3_char16* text) {
  bool negative = false;
  if (*text == u'-') {
    negative = true;
    ++text;
  }
  double value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    if (value < 1e18) value = value * 10 + (*text - u'0');
  }
  if (value > 1e18) value = 1e18;
  return negative ? -value : value;
}

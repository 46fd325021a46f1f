#include "vst3/text.h"

#include <cstdint>
#include <cstdlib>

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

// Whole hundredths, so that every digit comes from an integer: dividing the double digit by
// digit by tenths would write 0.25 as "0.24" (0.25 - 0.2 leaves 0.0499...). A value no more
// than 1e-8 below a hundredth counts as that hundredth: converting a typed "46.19" to
// normalised and back gives 46.189999..., which must be written as "46.19" again.
void vst3_value_text(double v, vst3_char16 out[128]) {
  size_t n = 0;
  if (v < 0) {
    out[n++] = u'-';
    v = -v;
  }
  // The callers limit their values; this keeps a stray one inside 64 bits.
  if (!(v < 1e15)) v = 0;
  uint64_t hundredths = static_cast<uint64_t>(v * 100 + 1e-6);
  vst3_char16 digits[20];  // least significant first; 1e17 has 18 digits
  int count = 0;
  do {
    digits[count++] = static_cast<vst3_char16>(u'0' + hundredths % 10);
    hundredths /= 10;
  } while (hundredths > 0 || count < 3);
  while (count > 2) out[n++] = digits[--count];
  out[n++] = u'.';
  out[n++] = digits[1];
  out[n++] = digits[0];
  out[n] = 0;
}

namespace {

bool is_digit(vst3_char16 c) { return c >= u'0' && c <= u'9'; }

// Significant digits kept: 19 always fit in 64 bits. Later ones only move the decimal point.
constexpr int SIGNIFICANT_DIGITS = 19;
// Decimal exponents saturate here, far beyond the double range either way, so that neither a
// long run of digits nor a long exponent can overflow the count.
constexpr int64_t EXPONENT_LIMIT = 100000;

int64_t saturate_exponent(int64_t e) {
  if (e > EXPONENT_LIMIT) return EXPONENT_LIMIT;
  if (e < -EXPONENT_LIMIT) return -EXPONENT_LIMIT;
  return e;
}

// The digits of a number as an integer and a power of ten.
struct Decimal {
  uint64_t mantissa;
  int32_t kept;      // significant digits in mantissa
  int64_t exponent;  // value = mantissa * 10^exponent
  bool any_digit;
};

void take_digit(Decimal* d, vst3_char16 c, bool fraction) {
  d->any_digit = true;
  const uint32_t digit = static_cast<uint32_t>(c - u'0');
  if (d->kept == 0 && digit == 0) {
    if (fraction) d->exponent = saturate_exponent(d->exponent - 1);  // a leading zero: 0.05
  } else if (d->kept < SIGNIFICANT_DIGITS) {
    d->mantissa = d->mantissa * 10 + digit;
    ++d->kept;
    if (fraction) --d->exponent;
  } else if (!fraction) {
    d->exponent = saturate_exponent(d->exponent + 1);  // a dropped integer digit still counts
  }
}

// "e", an optional sign and at least one digit; otherwise the letter belongs to what follows
// the number and nothing is read.
void read_exponent(const vst3_char16* s, Decimal* d) {
  if (*s != u'e' && *s != u'E') return;
  const vst3_char16* p = s + 1;
  const bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  if (!is_digit(*p)) return;
  int64_t e = 0;
  for (; is_digit(*p); ++p) e = saturate_exponent(e * 10 + (*p - u'0'));
  d->exponent = saturate_exponent(d->exponent + (negative ? -e : e));
}

// m * 10^e by exact powers of ten: exactly rounded while m < 2^53 and |e| <= 22 (every value
// this module writes), within a few units in the last place beyond. Stops early once the
// result is infinite or zero.
double scale_by_ten(double m, int64_t e) {
  static const double kPowers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  for (; e > 22 && m < 1.7976931348623157e308; e -= 22) m *= 1e22;
  for (; e < -22 && m > 0; e += 22) m /= 1e22;
  if (e > 22 || e < -22) return m;
  return e >= 0 ? m * kPowers[e] : m / kPowers[-e];
}

}  // namespace

bool vst3_text_value(const vst3_char16* s, double* value) {
  while (*s == u' ' || *s == u'\t') ++s;
  const bool negative = *s == u'-';
  if (*s == u'-' || *s == u'+') ++s;
  Decimal d = {0, 0, 0, false};
  for (; is_digit(*s); ++s) take_digit(&d, *s, false);
  if (*s == u'.') {
    for (++s; is_digit(*s); ++s) take_digit(&d, *s, true);
  }
  if (!d.any_digit) return false;
  read_exponent(s, &d);
  if (d.mantissa == 0) {
    *value = 0;
    return true;
  }
  const double magnitude = scale_by_ten(static_cast<double>(d.mantissa), d.exponent);
  if (!(magnitude <= 1.7976931348623157e308)) return false;  // beyond the double range
  *value = negative ? -magnitude : magnitude;
  return true;
}

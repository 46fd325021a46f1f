// The value texts and their reading (see param_text.h), written once for both character
// widths.
#include "dsp/param_text.h"

#include <cstddef>

#include "dsp/params.h"

namespace {

// Whole hundredths, so that every digit comes from an integer: dividing the double digit by
// digit by tenths would write 0.25 as "0.24" (0.25 - 0.2 leaves 0.0499...). A value no more
// than 1e-8 below a hundredth counts as that hundredth: converting a typed "46.19" to
// normalised and back gives 46.189999..., which must be written as "46.19" again.
template <typename Char>
void write_value_text(double v, Char* out) {
  size_t n = 0;
  if (v < 0) {
    out[n++] = '-';
    v = -v;
  }
  // The callers limit their values; this keeps a stray one inside 64 bits.
  if (!(v < 1e15)) v = 0;
  uint64_t hundredths = static_cast<uint64_t>(v * 100 + 1e-6);
  Char digits[20];  // least significant first; 1e17 has 18 digits
  int count = 0;
  do {
    digits[count++] = static_cast<Char>('0' + hundredths % 10);
    hundredths /= 10;
  } while (hundredths > 0 || count < 3);
  while (count > 2) out[n++] = digits[--count];
  out[n++] = '.';
  out[n++] = digits[1];
  out[n++] = digits[0];
  out[n] = 0;
}

template <typename Char>
bool is_digit(Char c) { return c >= '0' && c <= '9'; }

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

template <typename Char>
void take_digit(Decimal* d, Char c, bool fraction) {
  d->any_digit = true;
  const uint32_t digit = static_cast<uint32_t>(c - '0');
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
template <typename Char>
void read_exponent(const Char* s, Decimal* d) {
  if (*s != 'e' && *s != 'E') return;
  const Char* p = s + 1;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!is_digit(*p)) return;
  int64_t e = 0;
  for (; is_digit(*p); ++p) e = saturate_exponent(e * 10 + (*p - '0'));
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

template <typename Char>
bool read_text_value(const Char* s, double* value) {
  while (*s == ' ' || *s == '\t') ++s;
  const bool negative = *s == '-';
  if (*s == '-' || *s == '+') ++s;
  Decimal d = {0, 0, 0, false};
  for (; is_digit(*s); ++s) take_digit(&d, *s, false);
  if (*s == '.') {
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

}  // namespace

void param_value_text(double plain, char out[PARAM_VALUE_TEXT_SIZE]) { write_value_text(plain, out); }
void param_value_text(double plain, char16_t out[PARAM_VALUE_TEXT_SIZE]) { write_value_text(plain, out); }
bool param_text_value(const char* text, double* value) { return read_text_value(text, value); }
bool param_text_value(const char16_t* text, double* value) { return read_text_value(text, value); }

double param_printable_value(uint32_t index, double plain) {
  if (plain > -1e15 && plain < 1e15) return plain;
  const ParamRange* r = param_range(index);
  return plain > 0 ? r->max : r->min;
}

double param_typed_plain(uint32_t index, double plain) {
  const ParamRange* r = param_range(index);
  if (plain < r->min) return r->min;
  if (plain > r->max) return r->max;
  return plain;
}

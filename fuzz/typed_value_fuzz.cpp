// Fuzz target: a text a host passes to the VST3 controller as a typed parameter value. The
// bytes become UTF-16 units with a terminator behind them, and the reader is held to what the
// controller relies on:
// - a refusal leaves the value untouched; a text that no number starts is always refused;
// - an accepted value is finite;
// - over texts of digits, points, exponent letters, signs and spaces, whose grammar the C
//   library's reader shares, both agree to a few units in the last place (the C library's
//   rounding is exact; ours is exact in the common cases and close beyond), and both refuse
//   the same numbers beyond the double range (up to the rounding at its very edge).
// AddressSanitizer catches a read beyond the terminator.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vst3/text.h"

namespace {

constexpr double UNTOUCHED = -12345.0;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Whether a number starts the text: blanks, a sign, then a digit or a point and a digit.
bool starts_with_number(const char16_t* s) {
  while (*s == u' ' || *s == u'\t') ++s;
  if (*s == u'-' || *s == u'+') ++s;
  return is_digit(s[0]) || (s[0] == u'.' && is_digit(s[1]));
}

// The bytes as units of the small alphabet, so that the texts have the shape of numbers.
std::string as_number_text(const uint8_t* data, size_t size) {
  static const char ALPHABET[] = "0123456789.eE+- 0000111999";
  std::string text;
  for (size_t i = 0; i < size; ++i) text += ALPHABET[data[i] % (sizeof ALPHABET - 1)];
  return text;
}

void check_against_library(const uint8_t* data, size_t size) {
  const std::string ascii = as_number_text(data, size);
  const std::u16string text(ascii.begin(), ascii.end());
  double ours = UNTOUCHED;
  const bool read = vst3_text_value(text.c_str(), &ours);
  char* end = nullptr;
  const double theirs = std::strtod(ascii.c_str(), &end);
  const bool parsed = end != ascii.c_str();
  // At the very edge of the double range the two roundings may fall on either side of it.
  if (!read) {
    require(!parsed || std::fabs(theirs) > 1e308);
    return;
  }
  require(parsed);
  if (std::isinf(theirs)) {
    require(std::fabs(ours) > 1e308);
    return;
  }
  const double scale = std::fabs(theirs) > 1e-290 ? std::fabs(theirs) : 1e-290;
  require(std::fabs(ours - theirs) <= 1e-13 * scale);
}

void check_any_units(const uint8_t* data, size_t size) {
  std::vector<char16_t> units(size / 2 + 1, 0);
  std::memcpy(units.data(), data, size / 2 * 2);
  double value = UNTOUCHED;
  const bool read = vst3_text_value(units.data(), &value);
  // A number beyond the double range is refused too.
  if (!starts_with_number(units.data())) require(!read);
  if (read) {
    require(std::isfinite(value));
  } else {
    require(value == UNTOUCHED);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_any_units(data, size);
  check_against_library(data, size);
  return 0;
}

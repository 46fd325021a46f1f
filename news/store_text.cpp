// Reply building and the strict UTF-8 reading of path components. One decoder serves both
// targets, so a folder name the page sends is accepted or refused the same way on each.
#include "news/store_text.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "news/news_alloc.h"

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one code point at s (n bytes left); its byte count, or 0 when the bytes there are
// not a valid sequence. Lead bytes and the ranges of the second byte follow the Unicode
// table of well-formed sequences, which rules out overlong forms and surrogates.
size_t decode(const unsigned char* s, size_t n, uint32_t* code_point) {
  struct Lead {
    unsigned char first_min, first_max;    // lead byte range
    unsigned char second_min, second_max;  // allowed second byte
    size_t bytes;
  };
  static const Lead LEADS[] = {
      {0x01, 0x7F, 0, 0, 1},          {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
      {0xE1, 0xEC, 0x80, 0xBF, 3},    {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
      {0xF0, 0xF0, 0x90, 0xBF, 4},    {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
  };
  for (const Lead& l : LEADS) {
    if (s[0] < l.first_min || s[0] > l.first_max) continue;
    if (n < l.bytes) return 0;
    if (l.bytes == 1) {
      *code_point = s[0];
      return 1;
    }
    if (s[1] < l.second_min || s[1] > l.second_max) return 0;
    uint32_t cp = s[0] & (0x7F >> l.bytes);
    for (size_t i = 1; i < l.bytes; ++i) {
      if (!is_continuation(s[i])) return 0;
      cp = (cp << 6) | (s[i] & 0x3F);
    }
    *code_point = cp;
    return l.bytes;
  }
  return 0;
}

// Path characters one code point takes.
size_t native_units(uint32_t code_point) {
  if constexpr (sizeof(StoreChar) == 1) {
    return code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
  } else {
    return code_point < 0x10000 ? 1 : 2;
  }
}

}  // namespace

char* concat_strings(const char* first, ...) {
  size_t total = 0;
  va_list args;
  va_start(args, first);
  for (const char* s = first; s; s = va_arg(args, const char*)) {
    size_t n = std::strlen(s);
    if (n > SIZE_MAX - 1 - total) {
      va_end(args);
      return nullptr;
    }
    total += n;
  }
  va_end(args);
  char* out = static_cast<char*>(news_malloc(total + 1));
  if (!out) return nullptr;
  char* p = out;
  va_start(args, first);
  for (const char* s = first; s; s = va_arg(args, const char*)) {
    size_t n = std::strlen(s);
    std::memcpy(p, s, n);
    p += n;
  }
  va_end(args);
  *p = '\0';
  return out;
}

long store_native_length(const char* utf8, size_t length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
  size_t units = 0;
  for (size_t i = 0; i < length;) {
    uint32_t cp = 0;
    size_t bytes = decode(s + i, length - i, &cp);
    if (bytes == 0) return -1;
    units += native_units(cp);
    if (units > INT32_MAX) return -1;  // no path is that long
    i += bytes;
  }
  return static_cast<long>(units);
}

StoreChar* store_native_copy(StoreChar* out, const char* utf8, size_t length) {
  if constexpr (sizeof(StoreChar) == 1) {
    std::memcpy(out, utf8, length);  // already checked to be valid UTF-8
    return out + length;
  }
  const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
  for (size_t i = 0; i < length;) {
    uint32_t cp = 0;
    i += decode(s + i, length - i, &cp);
    if (cp >= 0x10000) {
      *out++ = static_cast<StoreChar>(0xD800 + ((cp - 0x10000) >> 10));
      *out++ = static_cast<StoreChar>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      *out++ = static_cast<StoreChar>(cp);
    }
  }
  return out;
}

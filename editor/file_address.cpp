#include "editor/file_address.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

size_t length_of(const char16_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

int hex_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool is_separator(char16_t c) { return c == u'/' || c == u'\\'; }

// Folds ASCII letters only, so É and é stay different; both separators become a backslash.
char16_t fold(char16_t c) {
  if (c == u'/') return u'\\';
  return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

// Appends the UTF-8 form of one code point.
size_t put_utf8(uint8_t* out, uint32_t cp) {
  if (cp < 0x80) return out[0] = uint8_t(cp), 1;
  if (cp < 0x800) return out[0] = uint8_t(0xC0 | (cp >> 6)), out[1] = uint8_t(0x80 | (cp & 0x3F)), 2;
  if (cp < 0x10000) {
    out[0] = uint8_t(0xE0 | (cp >> 12));
    out[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = uint8_t(0xF0 | (cp >> 18));
  out[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
  out[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
  out[3] = uint8_t(0x80 | (cp & 0x3F));
  return 4;
}

// The address's path part as UTF-8 bytes, escapes decoded. False on a bad escape, a decoded
// NUL or an unpaired surrogate. out has room for 4 bytes per unit.
bool path_bytes(const char16_t* p, size_t length, uint8_t* out, size_t* written) {
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    char16_t c = p[i];
    if (c == u'%') {
      if (i + 2 >= length) return false;
      int high = hex_value(p[i + 1]);
      int low = high >= 0 ? hex_value(p[i + 2]) : -1;
      if (low < 0 || (high | low) == 0) return false;
      // An escape yields a raw byte, not a character: %C3%A9 gives C3 A9, which becomes é only in
      // utf16_from_utf8, where a broken sequence is refused.
      out[n++] = uint8_t(high * 16 + low);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= length || p[i + 1] < 0xDC00 || p[i + 1] > 0xDFFF) return false;
      // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(p[i + 1]) - 0xDC00);
      n += put_utf8(out + n, cp);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    } else {
      n += put_utf8(out + n, c);
    }
  }
  *written = n;
  return true;
}

// Strict UTF-8 to UTF-16: no overlong forms, no surrogates, nothing beyond U+10FFFF.
bool utf16_from_utf8(const uint8_t* in, size_t n, char16_t* out, size_t* written) {
  size_t w = 0;
  for (size_t i = 0; i < n;) {
    uint8_t b = in[i];
    // 9 marks a byte that cannot start a sequence, such as a lone continuation byte.
    size_t extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : 9;
    if (extra == 9 || (extra > 0 && i + extra >= n)) return false;
    uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k <= extra; ++k) {
      if ((in[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (in[i + k] & 0x3F);
    }
    const uint32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
    // C0 AF decodes to 0x2F, below the 0x80 a two-byte form must reach, so this overlong slash is
    // refused.
    if (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      out[w++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
      out[w++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out[w++] = char16_t(cp);
    }
    i += extra + 1;
  }
  *written = w;
  return true;
}

bool has_dot_segment(const char16_t* path, size_t length) {
  size_t start = 0;
  // Runs one step past the last unit so that a final segment without a separator after it is
  // tested too.
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && !is_separator(path[i])) continue;
    size_t n = i - start;
    if ((n == 1 && path[start] == u'.') || (n == 2 && path[start] == u'.' && path[start + 1] == u'.')) return true;
    start = i + 1;
  }
  return false;
}

bool inside(const char16_t* path, size_t length, const char16_t* folder) {
  size_t folder_length = length_of(folder);
  // The folder must come without a trailing separator. With C:\app (6 units), C:/application fails
  // because unit 6 is no separator, and C:/app/ fails because nothing follows it. The length test
  // comes first and keeps the reads below within path.
  if (folder_length == 0 || length <= folder_length + 1 || !is_separator(path[folder_length])) return false;
  for (size_t i = 0; i < folder_length; ++i)
    if (fold(path[i]) != fold(folder[i])) return false;
  return !has_dot_segment(path + folder_length, length - folder_length);
}

}  // namespace

bool file_address_in_folder(const char16_t* uri, const char16_t* folder) {
  if (uri == nullptr || folder == nullptr) return false;
  static const char16_t scheme[] = u"file://";
  // A shorter uri differs at its terminating null, so nothing behind it is read.
  for (size_t i = 0; scheme[i] != 0; ++i)
    if (uri[i] != scheme[i]) return false;
  const char16_t* p = uri + 7;
  bool local = *p == u'/';
  if (local) ++p;
  size_t length = 0;
  while (p[length] != 0 && p[length] != u'?' && p[length] != u'#') ++length;
  // One buffer: UTF-8 bytes first (at most 4 per unit), then their UTF-16 form behind them.
  uint8_t* bytes = static_cast<uint8_t*>(malloc(length * 4 + 2 + (length * 4 + 2) * sizeof(char16_t)));
  if (bytes == nullptr) return false;
  size_t n = 0;
  if (!local) {
    bytes[n++] = '\\';
    bytes[n++] = '\\';
  }
  size_t decoded = 0, units = 0;
  char16_t* path = reinterpret_cast<char16_t*>(bytes + length * 4 + 2);  // an even offset
  bool ok = path_bytes(p, length, bytes + n, &decoded) && utf16_from_utf8(bytes, n + decoded, path, &units) &&
            inside(path, units, folder);
  free(bytes);
  return ok;
}

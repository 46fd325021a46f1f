// Fuzz target: a preset store request as a hostile page could send it. Every outcome is held to
// what the store relies on:
// - an accepted request names the word the text starts with, and a list has no body;
// - every decoded name and id is strict UTF-8 without NUL, inside its buffer;
// - every number given is finite, and only for the inputs;
// - a refused request with a known word still says which word, so its error can.
// AddressSanitizer catches any read past the input (libFuzzer hands it over in a buffer of
// exactly its size, and the reader is given that length, not a terminator).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "presets/preset_request.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Strict UTF-8, as the reader promises its texts: no overlong forms, no surrogates, nothing
// above U+10FFFF, no NUL.
bool strict_utf8(const PresetText& t) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(t.bytes);
  for (size_t i = 0; i < t.length;) {
    const unsigned c = s[i];
    if (c == 0) return false;
    const size_t n = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 99;
    if (n == 99 || c > 0xF4 || t.length - i <= n) return false;
    uint32_t cp = n ? c & (0x3F >> n) : c;
    for (size_t k = 1; k <= n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (s[i + k] & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  PresetRequest r;
  const PresetParse parsed = preset_request_parse(text, size, &r);
  if (parsed == PRESET_PARSE_UNKNOWN) {
    require(r.word == PRESET_WORD_NONE);
    return 0;
  }
  const char* word = preset_word_text(r.word);
  const size_t n = strlen(word);
  require(n > 0 && size >= n && memcmp(text, word, n) == 0 && (size == n || text[n] == ' '));
  require(r.name.length <= PRESET_REQUEST_TEXT && r.id.length <= PRESET_REQUEST_TEXT);
  require(strict_utf8(r.name) && strict_utf8(r.id));
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) require(!r.given[i] || std::isfinite(r.values[i]));
  if (parsed == PRESET_PARSE_OK && r.word == PRESET_WORD_LIST) require(size == n);
  if (parsed == PRESET_PARSE_INVALID) {
    // A refusal keeps nothing of what was read.
    require(r.name.length == 0 && r.id.length == 0 && !r.overwrite);
    for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) require(!r.given[i]);
  }
  return 0;
}

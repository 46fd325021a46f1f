// Escaping and line collection for the editor process's stream (see helper_line.h).
#include "editor/linux/helper_line.h"

#include <cstdlib>
#include <cstring>

namespace {

// The escape letter of a byte that needs one, or 0.
char escape_letter(char c) {
  switch (c) {
    case '\\': return '\\';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\0': return '0';
    default: return 0;
  }
}

// The byte an escape letter stands for; false for a letter that is no escape.
bool unescape_letter(char letter, char* out) {
  switch (letter) {
    case '\\': *out = '\\'; return true;
    case 'n': *out = '\n'; return true;
    case 'r': *out = '\r'; return true;
    case '0': *out = '\0'; return true;
    default: return false;
  }
}

// Decodes line[0..length) in place (the decoded form is never longer) and terminates it.
// False for a dangling or unknown escape.
bool decode_in_place(char* line, size_t length, size_t* decoded) {
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = line[i];
    if (c == '\\') {
      if (++i == length || !unescape_letter(line[i], &c)) return false;
    }
    line[out++] = c;
  }
  line[out] = '\0';
  *decoded = out;
  return true;
}

// Makes room for need bytes plus a terminator, growing by doubling.
bool reserve(HelperLineReader* reader, size_t need) {
  if (need + 1 <= reader->capacity) return true;
  size_t capacity = reader->capacity ? reader->capacity : 256;
  while (capacity < need + 1) capacity *= 2;
  char* grown = static_cast<char*>(realloc(reader->data, capacity));
  if (grown == nullptr) return false;
  reader->data = grown;
  reader->capacity = capacity;
  return true;
}

void drop_partial(HelperLineReader* reader, uint8_t discard_rest) {
  reader->size = 0;
  reader->discarding = discard_rest;
}

void deliver(char* line, size_t length, HelperLineFn on_line, void* user_data) {
  size_t decoded = 0;
  if (decode_in_place(line, length, &decoded)) on_line(user_data, line, decoded);
}

}  // namespace

size_t helper_line_escaped_size(const char* text, size_t length) {
  size_t size = length;
  for (size_t i = 0; i < length; ++i) size += escape_letter(text[i]) != 0;
  return size;
}

size_t helper_line_escape(char* out, const char* text, size_t length) {
  size_t n = 0;
  for (size_t i = 0; i < length; ++i) {
    const char letter = escape_letter(text[i]);
    if (letter) {
      out[n++] = '\\';
      out[n++] = letter;
    } else {
      out[n++] = text[i];
    }
  }
  return n;
}

bool helper_line_scale_mille(double scale, uint32_t* mille) {
  // Also false for NaN, which fails every comparison.
  if (!(scale >= HELPER_SCALE_MIN_MILLE / 1000.0 && scale <= HELPER_SCALE_MAX_MILLE / 1000.0)) return false;
  *mille = uint32_t(scale * 1000.0 + 0.5);
  return true;
}

void helper_line_reader_init(HelperLineReader* reader, size_t limit) {
  *reader = HelperLineReader{nullptr, 0, 0, limit, 0};
}

bool helper_line_reader_feed(HelperLineReader* reader, const char* bytes, size_t n, HelperLineFn on_line,
                             void* user_data) {
  bool ok = true;
  while (n > 0) {
    const char* end = static_cast<const char*>(memchr(bytes, '\n', n));
    const size_t piece = end ? size_t(end - bytes) : n;
    if (!reader->discarding) {
      if (reader->size + piece > reader->limit) {
        drop_partial(reader, 1);
      } else if (!reserve(reader, reader->size + piece)) {
        drop_partial(reader, 1);
        ok = false;
      } else {
        memcpy(reader->data + reader->size, bytes, piece);
        reader->size += piece;
      }
    }
    if (end == nullptr) break;
    // A line is complete: hand it over unless it was being skipped, then start afresh.
    if (!reader->discarding) {
      if (reader->size == 0) on_line(user_data, "", 0);
      else deliver(reader->data, reader->size, on_line, user_data);
    }
    drop_partial(reader, 0);
    bytes = end + 1;
    n -= piece + 1;
  }
  return ok;
}

void helper_line_reader_free(HelperLineReader* reader) {
  free(reader->data);
  helper_line_reader_init(reader, reader->limit);
}

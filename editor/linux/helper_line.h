// The lines that carry messages between the plug-in and its editor process on Linux: one
// message per line, ended by '\n'. Texts may hold any byte, so the four bytes that would break
// a line or a C string travel as two-byte escapes: '\\' as "\\\\", '\n' as "\\n", '\r' as
// "\\r" and NUL as "\\0". Pure and portable, so that both ends and the fuzzer share it.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest line, as it travels (escaped, without its '\n'), that a reader accepts: room for
// the largest news file the store hands out, even if every byte of it needs an escape.
constexpr size_t HELPER_LINE_LIMIT = size_t(40) << 20;

// Bytes that the escaped form of text[0..length) takes, without '\n' or terminator. [any thread]
size_t helper_line_escaped_size(const char* text, size_t length);

// Writes the escaped form of text[0..length) to out, which holds helper_line_escaped_size
// bytes; writes no '\n' and no terminator. Returns the bytes written. [any thread]
size_t helper_line_escape(char* out, const char* text, size_t length);

// The screen's scale travels as "x MILLE", thousandths of the scale in canonical decimal:
// exact for the usual steps (1.25, 1.5, 1.75), and read the same whatever the editor
// process's locale makes of a decimal point.
constexpr uint32_t HELPER_SCALE_MIN_MILLE = 500;
constexpr uint32_t HELPER_SCALE_MAX_MILLE = 4000;

// The thousandths that stand for scale, rounded; false for a scale that is not finite or lies
// outside 0.5..4, which no line carries. [any thread]
bool helper_line_scale_mille(double scale, uint32_t* mille);

// Called once per complete, well-formed line: line is decoded and NUL-terminated, length
// counts its bytes without the terminator (a decoded "\\0" is a NUL inside the line).
typedef void (*HelperLineFn)(void* user_data, const char* line, size_t length);

// Collects bytes as they arrive into whole lines. One reader per stream, one thread at a time.
struct HelperLineReader {
  char* data;          // the incomplete line so far, malloc'd; null while empty
  size_t size;         // bytes in data
  size_t capacity;     // bytes allocated for data
  size_t limit;        // longest accepted line as it travels
  uint8_t discarding;  // 1 while skipping the rest of a line that was too long
};

// An empty reader that accepts lines of up to limit bytes as they travel. [any thread]
void helper_line_reader_init(HelperLineReader* reader, size_t limit);

// Takes bytes[0..n) and calls on_line for every line they complete, in order. Lines longer
// than the limit and lines with an escape other than the four above are dropped whole. False
// when memory ran out: the line in progress is dropped as if too long, the reader stays
// usable. [the reader's thread]
bool helper_line_reader_feed(HelperLineReader* reader, const char* bytes, size_t n, HelperLineFn on_line,
                             void* user_data);

// Frees what the reader holds and empties it. [the reader's thread]
void helper_line_reader_free(HelperLineReader* reader);

/*
 * Builds records from their tags alone, so a reader can check one without knowing what was
 * written. race_record_is_whole takes the tag it finds, rebuilds the body with body_of and
 * compares. body_of must therefore give the same bytes in each process of a test.
 */
#include "race_records.h"

#include <cstdio>

namespace {

constexpr size_t BODY_BASE = 6000;  // bytes; larger than a stream buffer, so writes take time

std::string body_of(const std::string& tag) {
  unsigned seed = 2166136261u;
  for (char c : tag) seed = (seed ^ static_cast<unsigned char>(c)) * 16777619u;
  std::string body(BODY_BASE + seed % 1000, ' ');
  for (size_t i = 0; i < body.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    body[i] = static_cast<char>('a' + (seed >> 16) % 26);
    // Index 95 gets a carriage return and 96 a line feed, a pair; index 61 gets a lone line feed.
    // The line feed is set last, so it wins where both fall together.
    if (i % 97 == 95) body[i] = '\r';
    if (i % 97 == 96 || i % 61 == 0) body[i] = '\n';
  }
  return body;
}

}  // namespace

std::string race_record(int round, int writer) {
  char tag[16];
  // Round 7 of writer 3 gives r0007w03. The remainders hold the tag to 8 bytes for numbers that
  // are not negative.
  std::snprintf(tag, sizeof tag, "r%04dw%02d", round % 10000, writer % 100);
  return std::string(tag) + "\n" + body_of(tag);
}

std::string race_tag(const std::string& record) { return record.substr(0, 8); }

bool race_record_is_whole(const std::string& text) {
  if (text.size() < 9 || text[0] != 'r' || text[5] != 'w' || text[8] != '\n') return false;
  return text.substr(9) == body_of(race_tag(text));
}

std::string to_hex(const std::string& bytes) {
  static const char DIGITS[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += DIGITS[c >> 4];
    hex += DIGITS[c & 15];
  }
  return hex;
}

std::string from_hex(const std::string& hex) {
  auto value = [](char c) { return c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= '0' && c <= '9' ? c - '0' : -1; };
  if (hex.size() % 2) return "";
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = value(hex[i]), lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return "";
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return bytes;
}

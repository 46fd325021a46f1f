// The editor process's lines: every byte survives escaping, and a reader splits any chunking
// of a stream into the same lines, dropping the malformed and the oversized ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/linux/helper_line.h"

namespace {

std::string escape(const std::string& text) {
  std::string out(helper_line_escaped_size(text.data(), text.size()), '?');
  EXPECT_EQ(helper_line_escape(out.data(), text.data(), text.size()), out.size());
  return out;
}

struct Collected {
  std::vector<std::string> lines;
};

void collect(void* user_data, const char* line, size_t length) {
  EXPECT_EQ(line[length], '\0');
  static_cast<Collected*>(user_data)->lines.emplace_back(line, length);
}

// Feeds stream in pieces of chunk bytes through a reader of the given limit.
std::vector<std::string> read_lines(const std::string& stream, size_t chunk, size_t limit = HELPER_LINE_LIMIT) {
  HelperLineReader reader;
  helper_line_reader_init(&reader, limit);
  Collected collected;
  for (size_t i = 0; i < stream.size(); i += chunk)
    EXPECT_TRUE(helper_line_reader_feed(&reader, stream.data() + i, std::min(chunk, stream.size() - i), collect, &collected));
  helper_line_reader_free(&reader);
  return collected.lines;
}

TEST(HelperLine, EscapesExactlyTheFourBytesThatWouldBreakALine) {
  const struct {
    std::string text, escaped;
  } cases[] = {
      {"s 00000005 42c80000", "s 00000005 42c80000"},
      {"a\\b", "a\\\\b"},
      {"line\nbreak\r", "line\\nbreak\\r"},
      {std::string("nul\0byte", 8), "nul\\0byte"},
      {"", ""},
      {"\xc3\xa9\t\"", "\xc3\xa9\t\""},  // UTF-8, tabs and quotes pass as they are
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape(c.text), c.escaped);
    EXPECT_EQ(read_lines(c.escaped + "\n", 1), std::vector<std::string>{c.text});
  }
}

TEST(HelperLine, EveryByteValueRoundTripsWhateverTheChunking) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  const std::string stream = escape(all) + "\n" + escape("second") + "\n\n";
  const std::vector<std::string> expected = {all, "second", ""};
  for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(4096)})
    EXPECT_EQ(read_lines(stream, chunk), expected) << "chunk " << chunk;
}

TEST(HelperLine, DropsMalformedAndOversizedLinesAndKeepsTheRest) {
  const std::string stream =
      "ok 1\n"
      "bad \\x escape\n"
      "dangling\\\n"
      "0123456789ABCDEF too long\n"
      "0123456789\n"  // exactly the limit
      "ok 2\n"
      "unfinished";
  for (size_t chunk : {size_t(1), size_t(5), size_t(100)})
    EXPECT_EQ(read_lines(stream, chunk, 10), (std::vector<std::string>{"ok 1", "0123456789", "ok 2"}));
}

}  // namespace

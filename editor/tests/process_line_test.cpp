// Reading the editor process's lines, and the strict UTF-8 check the page texts pass.
#include <gtest/gtest.h>

#include <string>

#include "editor/process_line.h"
#include "editor/utf8.h"

namespace {

// Checks by table the two functions that decide what is accepted from the editor process.
// process_line_parse sorts a line into a ready message with its window, a page message with its
// text, or one to ignore; utf8_valid judges bytes alone. Both take an explicit size, so the tables
// hold std::string and can carry a NUL inside. A page message's text points into the line that was
// parsed, so that line must outlive the result.
TEST(ProcessLine, ReadsReadyAndPageLinesStrictly) {
  // A window has a single spelling: plain decimal from 1 to 4294967295, without sign, leading zero
  // or trailing space. One more, 4294967296, would wrap to 0 in 32 bits.
  const struct {
    std::string line;
    ProcessLineKind kind;
    uint32_t window;
  } cases[] = {
      {"r 1", PROCESS_LINE_READY, 1},
      {"r 4294967295", PROCESS_LINE_READY, 0xFFFFFFFFu},
      {"r 62914583", PROCESS_LINE_READY, 62914583},
      {"r 0", PROCESS_LINE_IGNORED, 0},
      {"r 4294967296", PROCESS_LINE_IGNORED, 0},
      {"r 99999999999", PROCESS_LINE_IGNORED, 0},
      {"r 012", PROCESS_LINE_IGNORED, 0},
      {"r +12", PROCESS_LINE_IGNORED, 0},
      {"r 12 ", PROCESS_LINE_IGNORED, 0},
      {"r ", PROCESS_LINE_IGNORED, 0},
      {"r", PROCESS_LINE_IGNORED, 0},
      {"r\t12", PROCESS_LINE_IGNORED, 0},
      {"p ", PROCESS_LINE_PAGE, 0},
      {"p s 00000005 42c80000", PROCESS_LINE_PAGE, 0},
      {"p m caf\xc3\xa9", PROCESS_LINE_PAGE, 0},
      {std::string("p m a\0b", 7), PROCESS_LINE_IGNORED, 0},
      {"p m \xc3", PROCESS_LINE_IGNORED, 0},
      {"px", PROCESS_LINE_IGNORED, 0},
      {"q", PROCESS_LINE_IGNORED, 0},
      {"", PROCESS_LINE_IGNORED, 0},
      {"z 1 1", PROCESS_LINE_IGNORED, 0},
  };
  for (const auto& c : cases) {
    // The size matters for "p m a", NUL, "b": its seven bytes must be refused, though up to the
    // NUL it looks like a good line.
    const ProcessLine parsed = process_line_parse(c.line.c_str(), c.line.size());
    EXPECT_EQ(parsed.kind, c.kind) << c.line;
    EXPECT_EQ(parsed.window, c.window) << c.line;
    if (c.kind == PROCESS_LINE_PAGE) {
      EXPECT_EQ(parsed.text, c.line.c_str() + 2);
    }
  }
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
  // The pairs sit on either side of a limit: ed 9f bf is U+D7FF and passes, ed a0 80 would be
  // U+D800 and fails. The three overlong forms all spell the slash, 2f. A NUL is well-formed here;
  // it is the line parser that refuses it.
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {std::string("nul\0inside", 10), true},
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb8", true},  // é € 🎸
      {"\xf4\x8f\xbf\xbf", true},                      // U+10FFFF
      {"\xed\x9f\xbf", true},                          // U+D7FF, just below the surrogates
      {"\x80", false},                                 // stray continuation
      {"\xc3", false},                                 // truncated
      {"\xe2\x82", false},
      {"\xc0\xaf", false},                             // overlong
      {"\xe0\x80\xaf", false},
      {"\xf0\x80\x80\xaf", false},
      {"\xed\xa0\x80", false},                         // a surrogate
      {"\xf4\x90\x80\x80", false},                     // beyond U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xff", false},
      {"\xe2\x28\xa1", false},                         // a bad continuation
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_valid(c.text.data(), c.text.size()), c.valid) << testing::PrintToString(c.text);
}

}  // namespace

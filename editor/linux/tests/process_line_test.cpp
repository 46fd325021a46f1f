// Reading the editor process's lines.
#include <gtest/gtest.h>

#include <string>

#include "editor/linux/process_line.h"

namespace {

TEST(ProcessLine, ReadsReadyAndPageLinesStrictly) {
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
    const ProcessLine parsed = process_line_parse(c.line.c_str(), c.line.size());
    EXPECT_EQ(parsed.kind, c.kind) << c.line;
    EXPECT_EQ(parsed.window, c.window) << c.line;
    if (c.kind == PROCESS_LINE_PAGE) {
      EXPECT_EQ(parsed.text, c.line.c_str() + 2);
    }
  }
}

}  // namespace

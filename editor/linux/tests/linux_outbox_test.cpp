// The outbox alone: what the reader thread takes out, in which order, and what it refuses,
// whatever the callers put in while the process does not read.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "editor/linux/editor_linux_outbox.h"
#include "editor/linux/helper_line.h"

namespace {

struct OutboxFixture : testing::Test {
  void SetUp() override { ASSERT_TRUE(outbox_init(&outbox, 4, values)); }
  void TearDown() override { outbox_free(&outbox); }
  std::vector<std::string> TakeAll() {
    std::vector<std::string> lines;
    OutLine line{};
    while (outbox_take(&outbox, &line)) {
      lines.emplace_back(line.data, line.size);
      outbox_line_free(&line);
    }
    return lines;
  }
  std::atomic<uint32_t> values[4] = {};
  Outbox outbox{};
};

TEST_F(OutboxFixture, CoalescesValuesSizesAndScalesInPlaceAndKeepsTheOrderOfKinds) {
  outbox_put_value(&outbox, 2, 0x3f800000);
  ASSERT_TRUE(outbox_put_text(&outbox, "first", 5));
  outbox_put_size(&outbox, 10, 20);
  outbox_put_scale(&outbox, 1500);
  outbox_put_value(&outbox, 2, 0x40000000);  // replaces the queued one, keeps its place
  outbox_put_value(&outbox, 1, 0x80000000);
  outbox_put_size(&outbox, 30, 40);
  outbox_put_scale(&outbox, 2000);
  outbox_put_value(&outbox, 4, 1);  // beyond the count
  ASSERT_TRUE(outbox_put_text(&outbox, "a\nb", 3));
  const std::vector<std::string> expected = {"p s 00000002 40000000\n", "p m first\n", "z 30 40\n", "x 2000\n",
                                             "p s 00000001 80000000\n", "p m a\\nb\n"};
  EXPECT_EQ(TakeAll(), expected);
  outbox_put_value(&outbox, 2, 7);
  EXPECT_EQ(TakeAll(), std::vector<std::string>{"p s 00000002 00000007\n"}) << "a taken slot queues again";
}

TEST_F(OutboxFixture, WritesTheGetAllAnswerFromTheCacheAsItIsTaken) {
  outbox_put_all_values(&outbox);
  values[1] = 0x7fc00001;
  OutLine line{};
  ASSERT_TRUE(outbox_take(&outbox, &line));
  EXPECT_EQ(std::string(line.data, line.size), "p s 00000000 00000000\n");
  outbox_line_free(&line);
  values[3] = 0xff800000;
  outbox_put_all_values(&outbox);  // a second request starts the answer over
  const std::vector<std::string> expected = {"p s 00000000 00000000\n", "p s 00000001 7fc00001\n",
                                             "p s 00000002 00000000\n", "p s 00000003 ff800000\n"};
  EXPECT_EQ(TakeAll(), expected);
  EXPECT_EQ(outbox.answers_taken.load(), 1u) << "the answer that started over counts once";
}

TEST_F(OutboxFixture, RefusesTextBeyondItsLimitsAndEverythingOnceClosed) {
  std::string big(HELPER_LINE_LIMIT / 2 + 1, '\n');  // its escaped line is beyond a reader's limit
  EXPECT_FALSE(outbox_put_text(&outbox, big.data(), big.size()));
  const std::string chunk(16 << 20, 'x');
  size_t accepted = 0;
  while (accepted < 10 && outbox_put_text(&outbox, chunk.data(), chunk.size())) ++accepted;
  EXPECT_EQ(accepted, OUTBOX_TEXT_LIMIT / (chunk.size() + 5)) << "bounded by queued bytes";
  OutLine line{};
  ASSERT_TRUE(outbox_take(&outbox, &line));
  outbox_line_free(&line);
  EXPECT_TRUE(outbox_put_text(&outbox, chunk.data(), chunk.size())) << "taking makes room";
  outbox_close(&outbox);
  outbox_put_value(&outbox, 0, 1);
  outbox_put_all_values(&outbox);
  outbox_put_size(&outbox, 1, 1);
  outbox_put_scale(&outbox, 1000);
  EXPECT_FALSE(outbox_put_text(&outbox, "x", 1));
  EXPECT_TRUE(TakeAll().empty());
}

}  // namespace

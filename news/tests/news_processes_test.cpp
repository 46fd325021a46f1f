// Editors in separate processes: news_race_worker processes (each one editor) sync the news
// with the same tag at the same moment, round after round, and then mix forced writes, reads
// and syncs. Every round has exactly one winner whose record every other process receives in
// its conflict reply; no reader ever sees an empty or mixed record. The command for a round
// goes to every worker's pipe before any is read back, so the syncs start together.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "race_records.h"
#include "store_fixture.h"

namespace {

constexpr int WORKERS = 8;
constexpr int ROUNDS = 40;
constexpr int MIXED_OPERATIONS = 120;  // per worker

class Workers {
 public:
  Workers() {
    for (int w = 0; w < WORKERS; ++w) {
      ChildProcess c;
      if (!child_start(&c, "news_race_worker")) break;
      children_.push_back(c);
    }
  }
  ~Workers() {
    for (ChildProcess& c : children_) {
      child_write(&c, "quit\n");
      EXPECT_EQ(child_finish(&c), 0);
    }
  }
  size_t size() const { return children_.size(); }

  // Sends each worker its command, then collects one report from each ("" when it died).
  std::vector<std::string> ask(const std::vector<std::string>& commands) {
    for (size_t w = 0; w < children_.size(); ++w) child_write(&children_[w], commands[w] + "\n");
    std::vector<std::string> reports(children_.size());
    for (size_t w = 0; w < children_.size(); ++w) child_read_line(&children_[w], &reports[w]);
    return reports;
  }

 private:
  std::vector<ChildProcess> children_;
};

TEST(NewsProcesses, SameTagSyncsLetExactlyOneProcessWin) {
  TempStore store;  // the workers inherit its store folder variable
  write_file(store.file("kivo-news"), race_record(9999, 99));
  Workers workers;
  ASSERT_EQ(workers.size(), static_cast<size_t>(WORKERS));
  std::string tag = race_tag(race_record(9999, 99));
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> commands;
    for (int w = 0; w < WORKERS; ++w)
      commands.push_back("sync " + std::to_string(round) + " " + std::to_string(w) + " " + tag);
    const std::vector<std::string> reports = workers.ask(commands);
    int winner = -1, winners = 0;
    for (int w = 0; w < WORKERS; ++w) {
      if (reports[w] == "none") {
        winner = w;
        ++winners;
      }
    }
    ASSERT_EQ(winners, 1);
    const std::string record = race_record(round, winner);
    for (int w = 0; w < WORKERS; ++w) {
      if (w != winner) {
        EXPECT_EQ(reports[w], "conflict " + to_hex(record)) << "worker " << w;
      }
    }
    EXPECT_EQ(read_file(store.file("kivo-news")), record);
    tag = race_tag(record);
  }
  std::vector<std::string> commands;
  for (int w = 0; w < WORKERS; ++w)
    commands.push_back("mix " + std::to_string(w) + " " + std::to_string(MIXED_OPERATIONS));
  for (const std::string& report : workers.ask(commands)) {
    int bad = -1, replies = 0;
    ASSERT_EQ(std::sscanf(report.c_str(), "mix %d %d", &bad, &replies), 2) << report;
    EXPECT_EQ(bad, 0);
    EXPECT_GT(replies, MIXED_OPERATIONS / 2);
  }
  const std::optional<std::string> last = read_file(store.file("kivo-news"));
  EXPECT_TRUE(last && race_record_is_whole(*last));
}

}  // namespace

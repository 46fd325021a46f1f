// Editors on several threads of one host: each file access must exclude the others as it
// would another process's, since the editors of one process share nothing but the files.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "fake_editor.h"
#include "news/news_store.h"
#include "race_records.h"
#include "store_fixture.h"

namespace {

void send(Editor* editor, const std::string& text) {
  news_store_handle_message(editor, nullptr, text.c_str());
}

// A forced rewrite cuts the file only once it holds the lock: a reader running beside it
// always gets a whole record, the old one or the new one, never an empty or partial one.
TEST(NewsThreads, ForcedRewritesNeverShowAReaderAnEmptyRecord) {
  TempStore store;
  const std::string records[2] = {race_record(0, 1), race_record(0, 2)};
  write_file(store.file("kivo-news"), records[0]);
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    Editor e;
    for (int i = 0; i < 300; ++i) send(&e, "kivoV1 syncNewsForce " + records[i % 2]);
    writing = false;
    EXPECT_TRUE(e.sent.empty());
  });
  auto read_loop = [&](const std::string& text, const std::string& prefix, int* bad, int* reads) {
    Editor e;
    while (writing) {
      e.sent.clear();
      send(&e, text);
      ++*reads;
      if (e.sent.empty() || e.sent[0].compare(0, prefix.size(), prefix) != 0 ||
          !race_record_is_whole(e.sent[0].substr(prefix.size())))
        ++*bad;
    }
  };
  int bad[2] = {0, 0}, reads[2] = {0, 0};
  std::thread getter(read_loop, "kivoV1 getNews ", "kivoV1 getNews ", &bad[0], &reads[0]);
  std::thread initer(read_loop, "kivoV1 init f", "kivoV1 initNews ", &bad[1], &reads[1]);
  writer.join();
  getter.join();
  initer.join();
  EXPECT_EQ(bad[0], 0) << "of " << reads[0] << " reads";
  EXPECT_EQ(bad[1], 0) << "of " << reads[1] << " inits";
  EXPECT_GT(reads[0], 0);  // the readers really ran beside the writer
  EXPECT_GT(reads[1], 0);
}

// Threads sync the news with the same tag at the same moment, round after round: exactly one
// replaces the record, and every other gets a conflict carrying the winner's record.
TEST(NewsThreads, SameTagSyncsLetExactlyOneWin) {
  constexpr int THREADS = 8, ROUNDS = 60;
  TempStore store;
  write_file(store.file("kivo-news"), race_record(9999, 99));
  std::string tag = race_tag(race_record(9999, 99));
  Editor editors[THREADS];
  int round = 0, failures = 0;
  auto check_round = [&]() noexcept {
    int winner = -1, winners = 0;
    for (int t = 0; t < THREADS; ++t) {
      if (editors[t].sent.empty()) {
        winner = t;
        ++winners;
      }
    }
    const std::string expected = winner < 0 ? "" : "kivoV1 syncNewsConflict " + race_record(round, winner);
    for (int t = 0; t < THREADS; ++t) {
      if (t != winner && (editors[t].sent.size() != 1 || editors[t].sent[0] != expected)) ++failures;
      editors[t].sent.clear();
    }
    if (winners != 1 || read_file(store.file("kivo-news")) != race_record(round, winner)) ++failures;
    if (winner >= 0) tag = race_tag(race_record(round, winner));
    ++round;
  };
  std::barrier sync_point(THREADS, check_round);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < ROUNDS; ++r) {
        send(&editors[t], "kivoV1 syncNews " + tag + " " + race_record(r, t));
        sync_point.arrive_and_wait();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(round, ROUNDS);
  EXPECT_EQ(failures, 0);
}

}  // namespace

// One editor in a process of its own, for the process race test. It reads commands from its
// standard input, one per line, runs them through the store and reports each outcome as one
// line on its standard output (records in hex, since they hold line feeds):
//
//   sync <round> <writer> <tag>  syncNews with that tag and race_record(round, writer);
//                                reports "none" or "conflict <record>" (anything else: "bad")
//   mix <writer> <operations>    forced writes, getNews, init and syncs, interleaved with the
//                                other workers'; reports "mix <records not whole> <replies>"
//   quit                         ends the worker (as does the end of its input)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include "fake_editor.h"
#include "news/news_store.h"
#include "race_records.h"

namespace {

std::vector<std::string> send(const std::string& text) {
  Editor editor;
  news_store_handle_message(&editor, nullptr, text.c_str());
  return editor.sent;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Whether text is prefix followed by a whole record.
bool carries_whole_record(const std::string& text, const std::string& prefix) {
  return starts_with(text, prefix) && race_record_is_whole(text.substr(prefix.size()));
}

std::string run_sync(int round, int writer, const char* tag) {
  const std::vector<std::string> sent =
      send("kivoV1 syncNews " + std::string(tag) + " " + race_record(round, writer));
  const std::string conflict = "kivoV1 syncNewsConflict ";
  if (sent.empty()) return "none";
  if (sent.size() == 1 && starts_with(sent[0], conflict))
    return "conflict " + to_hex(sent[0].substr(conflict.size()));
  return "bad";
}

// Each kind of access in turn; a reader must only ever see whole records.
std::string run_mix(int writer, int operations) {
  int bad = 0, replies = 0;
  std::string tag = "r0000w00";
  for (int i = 0; i < operations; ++i) {
    std::vector<std::string> sent;
    switch ((i + writer) % 4) {
      case 0:
        sent = send("kivoV1 syncNewsForce " + race_record(5000 + i, writer));
        bad += !sent.empty();
        break;
      case 1:
        sent = send("kivoV1 getNews ");
        bad += sent.size() != 1 || !carries_whole_record(sent[0], "kivoV1 getNews ");
        if (sent.size() == 1 && sent[0].size() > 23) tag = sent[0].substr(15, 8);
        break;
      case 2:
        sent = send("kivoV1 init f");
        bad += sent.size() != 2 || !carries_whole_record(sent[0], "kivoV1 initNews ") ||
               sent[1] != "kivoV1 initDone ";
        break;
      default:
        sent = send("kivoV1 syncNews " + tag + " " + race_record(7000 + i, writer));
        bad += sent.size() > 1 ||
               (sent.size() == 1 && !carries_whole_record(sent[0], "kivoV1 syncNewsConflict "));
        break;
    }
    replies += static_cast<int>(sent.size());
  }
  return "mix " + std::to_string(bad) + " " + std::to_string(replies);
}

}  // namespace

int main() {
#if defined(_WIN32)
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    int a = 0, b = 0;
    char tag[16] = {};
    std::string report;
    if (std::sscanf(line, "sync %d %d %8s", &a, &b, tag) == 3) {
      report = run_sync(a, b, tag);
    } else if (std::sscanf(line, "mix %d %d", &a, &b) == 2) {
      report = run_mix(a, b);
    } else if (std::strncmp(line, "quit", 4) == 0) {
      break;
    } else {
      report = "unknown";
    }
    std::fputs((report + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  return 0;
}

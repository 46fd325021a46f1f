// Every request of the page against a store folder of the test's own: which replies it sends
// and what the store's files hold afterwards, for missing, empty, short and matching files,
// the force variants and the malformed forms. Each case checks the whole store tree after the
// request, so a stray file or folder fails it as surely as a wrong record.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace {

// Paths relative to the store folder. The news and the sid lie directly in it, while a latest
// record lies in the folder that a request names, here f.
const std::string NEWS = "kivo-news";
const std::string SID = "kivo-system";
const std::string LATEST = "f/latest";

// Records begin with their 8-byte tag; the store keeps them byte for byte, line ends included.
const std::string R1 = "TAG00001 first news\nsecond line\r\nthird, with \xC3\xA9 and a tab\t";
// Shorter than R1, so a write of R2 over R1 that did not cut the file would leave R1's tail behind
// and fail the comparison.
const std::string R2 = "TAG00002 second";

// In a before list the content must be set, since run_case dereferences it unchecked. In an after
// list nullopt takes the path out of the expected tree.
struct FileState {
  std::string path;                     // relative to the store folder, "/"-separated
  std::optional<std::string> content;   // nullopt: the file must not exist
};

// Replies are compared whole and in order, and an empty list means that nothing may be sent. An
// empty after list means that the request must leave the tree unchanged, which holds for reads,
// conflicts and refused requests alike.
struct RequestCase {
  std::string name;
  std::vector<FileState> before;
  std::string request;
  std::vector<std::string> replies;
  std::vector<FileState> after;  // changes; every other file and folder stays as before
};

// Init sends the sid, the news and the folder's latest in that order, skips a file that is missing
// and closes with initDone. An empty file is not a missing one: it still yields its bare prefix.
// The folder name is the whole rest of the text, so it may hold spaces.
std::vector<RequestCase> init_cases() {
  return {
      {"init on an empty store", {}, "kivoV1 init f", {"kivoV1 initDone "}, {}},
      {"init with every file",
       {{SID, "sid-1"}, {NEWS, R1}, {LATEST, "L1"}},
       "kivoV1 init f",
       {"kivoV1 initSid sid-1", "kivoV1 initNews " + R1, "kivoV1 initLatest L1", "kivoV1 initDone "},
       {}},
      {"init with the news only", {{NEWS, R1}}, "kivoV1 init f",
       {"kivoV1 initNews " + R1, "kivoV1 initDone "}, {}},
      {"init with sid and latest", {{SID, "s"}, {LATEST, "L1"}}, "kivoV1 init f",
       {"kivoV1 initSid s", "kivoV1 initLatest L1", "kivoV1 initDone "}, {}},
      {"init with empty files", {{SID, ""}, {NEWS, ""}, {LATEST, ""}}, "kivoV1 init f",
       {"kivoV1 initSid ", "kivoV1 initNews ", "kivoV1 initLatest ", "kivoV1 initDone "}, {}},
      {"init reads only its own folder", {{"g/latest", "G"}}, "kivoV1 init f",
       {"kivoV1 initDone "}, {}},
      {"init folder name with spaces", {{"my folder/latest", "M"}}, "kivoV1 init my folder",
       {"kivoV1 initLatest M", "kivoV1 initDone "}, {}},
      {"init non-ASCII folder name", {{"\xC3\x85ngstr\xC3\xB6m \xE2\x9C\x93/latest", "A"}},
       "kivoV1 init \xC3\x85ngstr\xC3\xB6m \xE2\x9C\x93",
       {"kivoV1 initLatest A", "kivoV1 initDone "}, {}},
  };
}

// Unlike init, getNews answers even without a file, so a missing and an empty record look the same
// to the page. It must not create the file it did not find. newSid replaces the whole content:
// "xy" over a 17-byte sid must leave 2 bytes.
std::vector<RequestCase> read_and_sid_cases() {
  return {
      {"getNews without a news file", {}, "kivoV1 getNews ", {"kivoV1 getNews "}, {}},
      {"getNews", {{NEWS, R1}}, "kivoV1 getNews ", {"kivoV1 getNews " + R1}, {}},
      {"getNews ignores its argument", {{NEWS, R2}}, "kivoV1 getNews whatever",
       {"kivoV1 getNews " + R2}, {}},
      {"getNews of an empty file", {{NEWS, ""}}, "kivoV1 getNews ", {"kivoV1 getNews "}, {}},
      {"newSid creates the store", {}, "kivoV1 newSid sid-2", {}, {{SID, "sid-2"}}},
      {"newSid overwrites a longer sid", {{SID, "a much longer sid"}}, "kivoV1 newSid xy", {},
       {{SID, "xy"}}},
      {"newSid with an empty sid", {{SID, "old"}}, "kivoV1 newSid ", {}, {{SID, ""}}},
  };
}

// The payload is a dash or an 8-byte tag, one space, then the new record. A missing or empty file
// takes any record. Otherwise the tag must equal the first 8 bytes stored, or the file stays and
// its record comes back as a conflict: a stored "TAG0" cannot match TAG00001, so the reply carries
// "TAG0". A dash matches no stored record. The case "tag without separator" uses the stored tag on
// purpose: reading the missing space as an empty record would wipe R1.
std::vector<RequestCase> sync_news_cases() {
  const std::string conflict = "kivoV1 syncNewsConflict ";
  return {
      {"first record on a missing file", {}, "kivoV1 syncNews - " + R1, {}, {{NEWS, R1}}},
      {"first record when one exists", {{NEWS, R1}}, "kivoV1 syncNews - " + R2,
       {conflict + R1}, {}},
      {"first record on an empty file", {{NEWS, ""}}, "kivoV1 syncNews - " + R2, {},
       {{NEWS, R2}}},
      {"empty first record", {}, "kivoV1 syncNews - ", {}, {{NEWS, ""}}},
      {"matching tag replaces a longer record", {{NEWS, R1}}, "kivoV1 syncNews TAG00001 " + R2,
       {}, {{NEWS, R2}}},
      {"first tag byte differs", {{NEWS, R1}}, "kivoV1 syncNews XAG00001 " + R2,
       {conflict + R1}, {}},
      {"last tag byte differs", {{NEWS, R1}}, "kivoV1 syncNews TAG0000X " + R2,
       {conflict + R1}, {}},
      {"stored record shorter than a tag", {{NEWS, "TAG0"}}, "kivoV1 syncNews TAG00001 " + R2,
       {conflict + "TAG0"}, {}},
      {"stored record is exactly the tag", {{NEWS, "TAG00001"}}, "kivoV1 syncNews TAG00001 " + R2,
       {}, {{NEWS, R2}}},
      {"tagged on a missing file", {}, "kivoV1 syncNews TAG00009 " + R2, {}, {{NEWS, R2}}},
      {"tagged on an empty file", {{NEWS, ""}}, "kivoV1 syncNews TAG00009 " + R2, {},
       {{NEWS, R2}}},
      {"tagged with an empty record", {{NEWS, R1}}, "kivoV1 syncNews TAG00001 ", {},
       {{NEWS, ""}}},
      {"line ends travel both ways", {{NEWS, R2}}, "kivoV1 syncNews TAG00002 " + R1, {},
       {{NEWS, R1}}},
      {"tag of 7 bytes", {}, "kivoV1 syncNews TAG0000", {}, {}},
      {"tag without separator", {{NEWS, R1}}, "kivoV1 syncNews TAG00001", {}, {}},
      {"dash without separator", {}, "kivoV1 syncNews -", {}, {}},
      {"no payload", {{NEWS, R1}}, "kivoV1 syncNews ", {}, {}},
  };
}

// The same tag rule for the record of one folder. Here the name ends at the first space: "f a b
// c" stores "a b  c" in f, inner spaces kept. The conflict case also stores R2 as news, so a reply
// taken from the wrong file would show. A malformed request must not leave a new folder behind.
// The force forms compare no tag, so "TAG00009 x" is stored whole, its seeming tag included.
std::vector<RequestCase> sync_latest_cases() {
  const std::string conflict = "kivoV1 syncLatestConflict ";
  return {
      {"latest: first record creates the folder", {}, "kivoV1 syncLatest f - L1", {},
       {{LATEST, "L1"}}},
      {"latest: matching tag", {{LATEST, R1}}, "kivoV1 syncLatest f TAG00001 " + R2, {},
       {{LATEST, R2}}},
      {"latest: conflict", {{LATEST, R1}, {NEWS, R2}}, "kivoV1 syncLatest f TAG00009 x",
       {conflict + R1}, {}},
      {"latest: first record when one exists", {{LATEST, R2}}, "kivoV1 syncLatest f - x",
       {conflict + R2}, {}},
      {"latest: stored record shorter than a tag", {{LATEST, "abc"}},
       "kivoV1 syncLatest f TAG00001 x", {conflict + "abc"}, {}},
      {"latest: non-ASCII folder", {}, "kivoV1 syncLatest \xC3\x85ngstr\xC3\xB6m - A", {},
       {{"\xC3\x85ngstr\xC3\xB6m/latest", "A"}}},
      {"latest: no space after the folder", {}, "kivoV1 syncLatest f", {}, {}},
      {"latest: payload too short", {}, "kivoV1 syncLatest f TAG", {}, {}},
      {"latestForce creates folder and file", {}, "kivoV1 syncLatestForce f L2", {},
       {{LATEST, "L2"}}},
      {"latestForce overwrites", {{LATEST, R1}}, "kivoV1 syncLatestForce f " + R2, {},
       {{LATEST, R2}}},
      {"latestForce record with spaces", {}, "kivoV1 syncLatestForce f a b  c", {},
       {{LATEST, "a b  c"}}},
      {"latestForce empty record", {{LATEST, R1}}, "kivoV1 syncLatestForce f ", {},
       {{LATEST, ""}}},
      {"latestForce without space", {}, "kivoV1 syncLatestForce f", {}, {}},
      {"newsForce on a missing file", {}, "kivoV1 syncNewsForce " + R1, {}, {{NEWS, R1}}},
      {"newsForce overwrites a longer record", {{NEWS, R1}}, "kivoV1 syncNewsForce " + R2, {},
       {{NEWS, R2}}},
      {"newsForce is not a tagged sync", {{NEWS, R1}}, "kivoV1 syncNewsForce TAG00009 x", {},
       {{NEWS, "TAG00009 x"}}},
      {"newsForce empty record", {{NEWS, R1}}, "kivoV1 syncNewsForce ", {}, {{NEWS, ""}}},
  };
}

// Folder names that are not one usable path component, for every request that takes one.
std::vector<RequestCase> bad_folder_cases() {
  // The list is the same on each platform: a backslash or a colon is an ordinary character in a
  // Linux file name, yet must be refused there too. A name such as "." would otherwise lead to the
  // store folder itself.
  const std::vector<std::string> names = {
      "", ".", "..", "a\\b", "a/b", "a:b", "\\", "/", ":", "..\\up", "../up",
      "\xC3(",                // truncated sequence
      "\xC0\xAF",             // overlong "/"
      "\xED\xA0\x80",         // a surrogate
      "\xF4\x90\x80\x80",     // beyond U+10FFFF
  };
  std::vector<RequestCase> cases;
  // Each name goes through the four requests that take a folder, so a new name in the list adds
  // four cases.
  for (const std::string& n : names) {
    // With news stored, an init that merely skipped the bad folder would still send initNews and
    // initDone. The expected answer is nothing at all.
    const std::vector<FileState> files = {{NEWS, R1}, {LATEST, R2}};
    cases.push_back({"bad folder [" + n + "] init", files, "kivoV1 init " + n, {}, {}});
    // A dash sync writes when the file is missing, so a name accepted by mistake shows as a stray
    // file.
    cases.push_back({"bad folder [" + n + "] sync", files, "kivoV1 syncLatest " + n + " - x", {}, {}});
    // A missing file takes any tag as well, so this form too would write if the name passed.
    cases.push_back({"bad folder [" + n + "] tagged sync", files,
                     "kivoV1 syncLatest " + n + " TAG00002 x", {}, {}});
    // No tag is compared here, so only the check of the name can stop the write.
    cases.push_back({"bad folder [" + n + "] force", files, "kivoV1 syncLatestForce " + n + " x", {}, {}});
  }
  return cases;
}

// Near misses of valid requests: other case, a leading or doubled space, another version digit, a
// cut or unknown command. "kivoV1 getNews" lacks the space that ends a command, and that alone
// makes it ignored. The news file is there so that a text wrongly taken for init, getNews or a
// sync gives itself away by a reply.
std::vector<RequestCase> ignored_cases() {
  std::vector<RequestCase> cases;
  for (const std::string& text :
       {std::string(""), std::string("kivoV1"), std::string("kivoV1 "), std::string("kivoV1 init"),
        std::string("kivoV1 getNews"), std::string("kivoV1 newSid"), std::string("kivoV1 unknown f"),
        std::string("KIVOV1 init f"), std::string(" kivoV1 init f"), std::string("kivoV2 init f"),
        std::string("kivoV1 syncnews - x"), std::string("kivoV1  init f"),
        std::string("kivoV1 syncNewsForc x")}) {
    cases.push_back({"ignored [" + text + "]", {{NEWS, R1}}, text, {}, {}});
  }
  return cases;
}

// The expected tree starts as a snapshot of the real one, taken after the before files are written
// and ahead of the request, and then gets the changes of the after list. Comparing whole trees
// catches what a check of single files would miss.
void run_case(const RequestCase& c) {
  // A whole table runs inside one TEST, so a failure message needs the case's name to be traced.
  SCOPED_TRACE(c.name);
  TempStore store;
  for (const FileState& f : c.before) write_file(store.file(f.path), *f.content);
  // The data folder's whole tree, so that a store folder created for nothing shows too.
  std::map<std::string, std::string> expected = snapshot(store.home());
  for (const FileState& f : c.after) {
    // The snapshot starts at the data folder, one level above the store folder, so the store
    // folder's name goes in front.
    const std::string path = "Korvo.DIGITAL/" + f.path;
    // Only the file's own entry goes; its folders are still expected.
    if (!f.content) {
      expected.erase(path);
      continue;
    }
    expected[path] = *f.content;
    // A file brings its folders with it.
    std::string folder = path;
    // Walks up one folder per pass. With S for the store folder, S/f/latest adds "S/f/" and then
    // "S/", and ends when no slash is left.
    for (size_t slash = folder.rfind('/'); slash != std::string::npos; slash = folder.rfind('/')) {
      folder.resize(slash);
      // The trailing slash and empty value are how snapshot records a folder. For one that existed
      // before, this changes nothing.
      expected[folder + "/"] = "";
    }
  }
  const std::vector<std::string> replies = request(c.request);
  EXPECT_EQ(replies, c.replies);
  std::map<std::string, std::string> after = snapshot(store.home());
  EXPECT_EQ(after, expected);
}

// Each case gets a store of its own, so their order does not matter, and a failed EXPECT does not
// keep the later ones from running.
void run_cases(const std::vector<RequestCase>& cases) {
  for (const RequestCase& c : cases) run_case(c);
}

TEST(NewsRequests, Init) { run_cases(init_cases()); }
TEST(NewsRequests, GetNewsAndNewSid) { run_cases(read_and_sid_cases()); }
TEST(NewsRequests, SyncNews) { run_cases(sync_news_cases()); }
TEST(NewsRequests, SyncLatestAndForce) { run_cases(sync_latest_cases()); }
// 15 names in 4 requests each make 60 cases.
TEST(NewsRequests, BadFolderNamesAreIgnored) { run_cases(bad_folder_cases()); }
TEST(NewsRequests, OtherTextIsIgnored) { run_cases(ignored_cases()); }

}  // namespace

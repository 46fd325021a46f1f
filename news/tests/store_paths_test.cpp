// Where the store lives and what it refuses: the data folder variable and its fallbacks, the
// roots and length limits of Windows paths, the strict reading of component text, and files
// that cannot be records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "news/store_files.h"
#include "news/store_text.h"
#include "store_fixture.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// One request of each kind, all of which would write or answer on a usable store.
const std::vector<std::string> EVERY_REQUEST = {
    "kivoV1 init f",          "kivoV1 getNews ",           "kivoV1 newSid s",
    "kivoV1 syncNews - x",    "kivoV1 syncNews TAG00001 x", "kivoV1 syncLatest f - x",
    "kivoV1 syncNewsForce x", "kivoV1 syncLatestForce f x",
};

// Every request does nothing at all: no reply, no file or folder anywhere we can see.
void expect_store_does_nothing(const TempStore& store) {
  const auto before = snapshot(store.home());
  for (const std::string& r : EVERY_REQUEST) EXPECT_TRUE(request(r).empty()) << r;
  EXPECT_EQ(snapshot(store.home()), before);
  EXPECT_FALSE(fs::exists(fs::current_path() / "Korvo.DIGITAL"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
}

TEST(StoreFolder, UnsetOrEmptyVariableMakesEveryRequestDoNothing) {
  TempStore store;
  for (const char* name : {"APPDATA", "XDG_DATA_HOME", "HOME"}) set_env(name, std::nullopt);
  expect_store_does_nothing(store);
  for (const char* name : {"APPDATA", "XDG_DATA_HOME", "HOME"}) set_env(name, "");
  expect_store_does_nothing(store);
}

#if !defined(_WIN32)
// The XDG convention: an unset, empty or relative XDG_DATA_HOME means $HOME/.local/share.
TEST(StoreFolder, DataHomeFallsBackToHome) {
  for (const std::optional<std::string>& data_home :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative")}) {
    TempStore store;
    set_env("XDG_DATA_HOME", data_home);
    set_env("HOME", store.home().string() + "/home/");
    EXPECT_TRUE(request("kivoV1 syncNewsForce R").empty());
    EXPECT_EQ(read_file(store.home() / "home/.local/share/Korvo.DIGITAL/kivo-news"), "R");
    EXPECT_EQ(request("kivoV1 getNews "), std::vector<std::string>{"kivoV1 getNews R"});
    EXPECT_FALSE(fs::exists(store.store()));
  }
}

TEST(StoreFolder, RelativeHomeWithoutDataHomeMakesEveryRequestDoNothing) {
  TempStore store;
  set_env("XDG_DATA_HOME", std::nullopt);
  set_env("HOME", "relative");
  expect_store_does_nothing(store);
}
#endif

TEST(StoreFolder, NonAsciiDataFolder) {
  TempStore store;
  const fs::path home = store.home() / utf8_path("d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x8E\xB5");
  fs::create_directories(home);
  std::u8string h = home.u8string();
  set_env(data_home_variable(), std::string(h.begin(), h.end()));
  EXPECT_TRUE(request("kivoV1 syncLatest \xC3\xA9t\xC3\xA9 - L").empty());
  EXPECT_EQ(read_file(home / "Korvo.DIGITAL" / utf8_path("\xC3\xA9t\xC3\xA9") / "latest"), "L");
  EXPECT_EQ(request("kivoV1 init \xC3\xA9t\xC3\xA9"),
            (std::vector<std::string>{"kivoV1 initLatest L", "kivoV1 initDone "}));
}

// Component text is strict UTF-8; its path length is in UTF-16 units on Windows and bytes on
// POSIX.
TEST(StoreFolder, ComponentText) {
  struct Case {
    std::string utf8;
    long windows, posix;  // -1: refused
  };
  const Case cases[] = {
      {"abc", 3, 3},
      {"\xC3\xA9", 1, 2},
      {"\xE2\x82\xAC", 1, 3},
      {"\xF0\x9F\x8E\xB5", 2, 4},
      {"\xF4\x8F\xBF\xBF", 2, 4},  // U+10FFFF, the last code point
      {"\xEF\xBF\xBF", 1, 3},
      {"\xC3", -1, -1},            // truncated
      {"\xE2\x82", -1, -1},
      {"\x80", -1, -1},            // a lone continuation byte
      {"\xC1\xBF", -1, -1},        // overlong
      {"\xE0\x9F\xBF", -1, -1},    // overlong
      {"\xF0\x8F\xBF\xBF", -1, -1},  // overlong
      {"\xED\xB0\x80", -1, -1},    // a low surrogate
      {"\xF4\x90\x80\x80", -1, -1},  // over U+10FFFF
      {"\xF5\x80\x80\x80", -1, -1},
      {"\xFF", -1, -1},
      {"a\xC3(b", -1, -1},
  };
  for (const Case& c : cases) {
#if defined(_WIN32)
    EXPECT_EQ(store_native_length(c.utf8.data(), c.utf8.size()), c.windows) << c.utf8;
#else
    EXPECT_EQ(store_native_length(c.utf8.data(), c.utf8.size()), c.posix) << c.utf8;
#endif
  }
  // The length given is respected: a valid prefix of a longer text.
  EXPECT_EQ(store_native_length("ab\xC3", 2), 2);
  EXPECT_EQ(store_native_length("\xF0\x9F\x8E\xB5", 3), -1);
}

// Files that exist but cannot be records: a folder in a file's place, a NUL byte (the record
// could not reach the page whole), a file over the record limit. Reads fail, so init and
// getNews answer nothing and a conflict cannot be reported; nothing is overwritten by a sync.
TEST(StoreFolder, UnreadableRecordsSendNothingAndChangeNothing) {
  struct Case {
    const char* name;
    void (*make)(const fs::path& news);
  };
  const Case cases[] = {
      {"folder", [](const fs::path& p) { fs::create_directories(p); }},
      {"NUL byte", [](const fs::path& p) { write_file(p, std::string("TAG00001 a\0b", 12)); }},
      {"over the limit",
       [](const fs::path& p) {
         write_file(p, "TAG00001 ");
         fs::resize_file(p, STORE_RECORD_LIMIT + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempStore store;
    c.make(store.file("kivo-news"));
    write_file(store.file("kivo-system"), "sid");
    const auto before = snapshot(store.home());
    EXPECT_TRUE(request("kivoV1 init f").empty());
    EXPECT_TRUE(request("kivoV1 getNews ").empty());
    EXPECT_TRUE(request("kivoV1 syncNews TAG00009 x").empty());
    EXPECT_TRUE(request("kivoV1 syncNews - x").empty());
    EXPECT_EQ(snapshot(store.home()), before);
  }
  TempStore store;
  fs::create_directories(store.file("f/latest"));
  EXPECT_TRUE(request("kivoV1 init f").empty());
  EXPECT_TRUE(request("kivoV1 init g") == std::vector<std::string>{"kivoV1 initDone "});
}

TEST(StoreFolder, FileInPlaceOfAFolder) {
  TempStore store;
  write_file(store.file("f"), "not a folder");
  const auto before = snapshot(store.home());
  EXPECT_TRUE(request("kivoV1 syncLatest f - x").empty());
  EXPECT_TRUE(request("kivoV1 syncLatestForce f x").empty());
  EXPECT_EQ(snapshot(store.home()), before);
}

#if defined(_WIN32)
TEST(StoreFolder, WindowsRoots) {
  struct Case {
    const wchar_t* path;
    size_t root;
  };
  const Case cases[] = {
      {L"C:\\Users\\a", 2},
      {L"c:", 2},
      {L"\\\\server\\share\\a\\b", 14},
      {L"\\\\server\\share", 14},
      {L"\\\\server", 8},
      {L"\\\\?\\C:\\Users", 6},
      {L"\\\\.\\D:\\x", 6},
      {L"\\\\?\\UNC\\server\\share\\a", 20},
      {L"\\\\?\\unc\\server", 14},
      {L"\\\\?\\Volume{x}\\a", 4},
      {L"\\\\?\\", 4},
      {L"relative\\a", 0},
      {L"\\rooted\\a", 0},
      {L"1:\\a", 0},
      {L"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(store_platform_root_length(c.path), c.root) << c.path;
}

// A path too long for the plain Windows functions is refused before any file function sees it,
// so the store behaves the same whether or not the system would take long paths.
TEST(StoreFolder, WindowsPathLengthLimits) {
  TempStore store;
  // store\<folder>\latest: folders up to 247 characters, files up to 259.
  const size_t store_length = store.store().wstring().size();
  const size_t longest_folder = 247 - store_length - 1;
  const std::string fits(longest_folder, 'a');
  const std::string too_long(longest_folder + 1, 'b');
  EXPECT_TRUE(request("kivoV1 syncLatestForce " + fits + " x").empty());
  EXPECT_EQ(read_file(store.file(fits + "/latest")), "x");
  EXPECT_TRUE(request("kivoV1 syncLatestForce " + too_long + " x").empty());
  EXPECT_TRUE(request("kivoV1 syncLatest " + too_long + " - x").empty());
  EXPECT_FALSE(fs::exists(store.file(too_long)));
  // A file path over 259 characters: the read fails, so init answers nothing.
  const size_t longest_file_folder = 259 - store_length - 1 - 7;  // "\latest" after it
  const std::string file_too_long(longest_file_folder + 1, 'c');
  EXPECT_TRUE(request("kivoV1 init " + file_too_long).empty());
  const std::string file_fits(longest_file_folder, 'd');
  EXPECT_EQ(request("kivoV1 init " + file_fits), std::vector<std::string>{"kivoV1 initDone "});
}

// With the long-path prefix the limits are the system's own, and the folder walk starts
// after the prefixed drive.
TEST(StoreFolder, WindowsLongPathPrefix) {
  TempStore store;
  std::u8string h = store.home().u8string();
  set_env("APPDATA", "\\\\?\\" + std::string(h.begin(), h.end()));
  const std::string folder(220, 'e');  // the path is over 259 characters
  EXPECT_TRUE(request("kivoV1 syncLatest " + folder + " - x").empty());
  EXPECT_EQ(request("kivoV1 init " + folder),
            (std::vector<std::string>{"kivoV1 initLatest x", "kivoV1 initDone "}));
  // The C++ library cannot remove what is this deep; the fixture removes the rest.
  const std::wstring made = L"\\\\?\\" + store.file(folder).wstring();
  EXPECT_TRUE(DeleteFileW((made + L"\\latest").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(made.c_str()));
}
#endif

}  // namespace

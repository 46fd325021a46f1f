// The tar writer and reader on their own: header bytes, padding, names, and what the reader
// refuses or ignores.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block_fixtures.h"
#include "state/tar.h"

namespace {

Files parse_files(const std::string& archive, int* error = nullptr) {
  errno = 0;
  state_map* m = tar_parse(archive.data(), archive.size());
  if (error) *error = errno;
  Files files;
  if (!m) return {{"<refused>", ""}};
  state_map_for_each(
      m,
      [](const char* k, uint64_t kl, const void* v, uint64_t vl, void* c) -> int32_t {
        static_cast<Files*>(c)->push_back({std::string(k, kl), std::string(static_cast<const char*>(v), vl)});
        return 0;
      },
      &files);
  state_map_destroy(m);
  return files;
}

void patch(std::string& s, size_t at, const std::string& bytes) { s.replace(at, bytes.size(), bytes); }

// The header of "version" with three bytes of content, byte for byte: every field of a
// regular-file header, the rest zero, and the checksum a ustar reader expects.
TEST(TarBuild, HeaderBytesOfAThreeByteFile) {
  std::string expected(512, '\0');
  patch(expected, 0, "version");
  patch(expected, 100, std::string("0000644\0", 8));
  patch(expected, 108, std::string("0000000\0", 8));
  patch(expected, 116, std::string("0000000\0", 8));
  patch(expected, 124, std::string("00000000003\0", 12));
  patch(expected, 136, std::string("00000000000\0", 12));
  patch(expected, 148, std::string("07346\0\0 ", 8));
  patch(expected, 156, "0");
  patch(expected, 257, std::string("ustar\0" "00", 8));

  std::string archive = tar_of({{"version", "1.0"}});
  ASSERT_EQ(archive.size(), 512u + 512u + 1024u);
  EXPECT_EQ(archive.substr(0, 512), expected);
  EXPECT_EQ(archive.substr(512, 512), "1.0" + std::string(509, '\0'));
  EXPECT_EQ(archive.substr(1024), std::string(1024, '\0'));
}

// Bytes from 0x80 up count as negative in the checksum, and the sum is kept modulo 2^18.
// The fixed fields of a one-byte file weigh 3038 (spaces standing in for the checksum).
TEST(TarBuild, ChecksumSumsSignedBytesModulo2To18) {
  struct Case {
    std::string name;
    std::string field;
  } const cases[] = {
      {"a", std::string("06077\0\0 ", 8)},                      // 3038 + 97
      {std::string(99, '\xff'), std::string("05573\0\0 ", 8)},  // 3038 - 99
      {std::string(99, '\x80'), std::string("755136\0 ", 8)},    // 3038 - 12672, wrapped: six digits
  };
  for (const Case& c : cases) EXPECT_EQ(tar_of({{c.name, "x"}}).substr(148, 8), c.field);
}

TEST(TarBuild, ContentIsPaddedToWholeBlocks) {
  for (size_t length : {0u, 1u, 511u, 512u, 513u, 1500u}) {
    std::string content(length, 'c');
    std::string archive = tar_of({{"f", content}});
    size_t padded = (length + 511) / 512 * 512;
    ASSERT_EQ(archive.size(), 512 + padded + 1024) << length;
    EXPECT_EQ(archive.substr(512, length), content);
    EXPECT_EQ(archive.substr(512 + length), std::string(padded - length + 1024, '\0')) << length;
    EXPECT_EQ(parse_files(archive), (Files{{"f", content}})) << length;
  }
  EXPECT_EQ(tar_of({}), std::string(1024, '\0'));  // no files: just the two end blocks
}

TEST(TarBuild, NamesMustReadBackAsWritten) {
  std::string name99(99, 'n');
  EXPECT_EQ(parse_files(tar_of({{name99, "x"}})), (Files{{name99, "x"}}));

  struct Case {
    const char* what;
    std::string name;
  } const cases[] = {
      {"100-byte name", std::string(100, 'n')},
      {"empty name", ""},
      {"name holding a NUL", std::string("ab\0c", 4)},
  };
  for (const Case& c : cases) {
    const Files entries = {{"a", "1"}, {c.name, "2"}, {"z", "3"}};
    state_map* m = map_of(entries);
    size_t size = 0;
    errno = 0;
    EXPECT_EQ(tar_build(m, &size), nullptr) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    state_map_destroy(m);
  }
}

TEST(TarParse, StopsAtAnEmptyHeader) {
  std::string two = tar_of({{"a", "1"}, {"b", "2"}});
  EXPECT_EQ(parse_files(""), Files{});
  EXPECT_EQ(parse_files(std::string(1, '\0') + "garbage that is never read"), Files{});
  EXPECT_EQ(parse_files(two.substr(0, 1024) + std::string(512, '\0') + two.substr(1024)), (Files{{"a", "1"}}));
  // The end blocks and the last padding may be cut short: nothing read is missing.
  EXPECT_EQ(parse_files(two.substr(0, 2048 + 1)), (Files{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(parse_files(two.substr(0, 1536 + 1)), (Files{{"a", "1"}, {"b", "2"}}));
}

TEST(TarParse, IgnoresEverythingButNameSizeAndLayout) {
  std::string archive = tar_of({{"version", "1.0"}});
  patch(archive, 100, std::string("0777\0\0\0\0", 8));  // mode
  patch(archive, 148, "1234567");                        // a wrong checksum
  patch(archive, 156, "5");                              // a directory's typeflag
  patch(archive, 157, "link");                           // linkname
  patch(archive, 257, std::string("GNUtar ", 8));        // a foreign magic and version
  patch(archive, 345, "prefix");
  EXPECT_EQ(parse_files(archive), (Files{{"version", "1.0"}}));

  std::string name100(100, 'n');  // a 100-byte name without a NUL is taken whole
  std::string long_name = tar_of({{"x", "abc"}});
  patch(long_name, 0, name100);
  EXPECT_EQ(parse_files(long_name), (Files{{name100, "abc"}}));
}

TEST(TarParse, RefusesBadSizeFieldsAndOverruns) {
  const std::string sound = tar_of({{"a", "1"}, {"b", "22"}});  // "b" starts at 1024
  auto with_size = [&](const std::string& field) {
    std::string s = sound;
    patch(s, 1024 + 124, field);
    return s;
  };
  struct Case {
    const char* what;
    std::string archive;
  } const cases[] = {
      {"space instead of the NUL", with_size(std::string("00000000002 ", 12))},
      {"leading space", with_size(std::string(" 0000000002\0", 12))},
      {"fewer digits", with_size(std::string("2\0\0\0\0\0\0\0\0\0\0\0", 12))},
      {"a digit 8", with_size(std::string("00000000008\0", 12))},
      {"2^32", with_size(std::string("40000000000\0", 12))},
      {"2^31", with_size(std::string("20000000000\0", 12))},
      {"2^31 - 1, past the end", with_size(std::string("17777777777\0", 12))},
      {"content one byte past the end", sound.substr(0, 1024 + 512 + 1)},
      {"header cut short", sound.substr(0, 1024 + 511)},
      {"a lone header byte", sound.substr(0, 1024 + 1)},
  };
  for (const Case& c : cases) {
    int error = 0;
    EXPECT_EQ(parse_files(c.archive, &error), (Files{{"<refused>", ""}})) << c.what;
    EXPECT_EQ(error, EINVAL) << c.what;
  }
}

#if !defined(_WIN32)
// A real tar reader checks the checksums and the layout that our own reader ignores.
TEST(TarBuild, SystemTarListsTheStandardBlock) {
  if (std::system("tar --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tar on this machine";
  std::string inner = tar_of(standard_inner());
  std::string outer = tar_of({{"dsp.tar", inner}});
  std::string path = ::testing::TempDir() + "state_block_tar_test.tar";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(outer.data(), 1, outer.size(), f);
  std::fclose(f);
  std::string command = "tar -xOf '" + path + "' dsp.tar | tar -tf - 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string listing;
  char line[256];
  while (std::fgets(line, sizeof line, p)) listing += line;
  EXPECT_EQ(pclose(p), 0) << listing;
  EXPECT_EQ(listing, "info.map\nparameters.map\nversion\n");
  std::remove(path.c_str());
}
#endif

}  // namespace

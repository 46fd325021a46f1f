// The two-level state block: its exact layout, round trips through build and load, the
// version rule, and the files a load insists on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block_fixtures.h"
#include "state/state_archive.h"
#include "state/state_block.h"

namespace {

#if defined(_WIN32)
// The layout test puts this in place of the fixture's fixed "windows", so that the expected
// info.map fits the target it runs on.
const char* const kPlatform = "windows";
#else
const char* const kPlatform = "linux";
#endif

// Copies the entries into strings in walk order, so the result can still be compared after the map
// and the bytes it borrowed are gone.
Files entries(const state_map* m) {
  Files out;
  state_map_for_each(
      m,
      [](const char* k, uint64_t kl, const void* v, uint64_t vl, void* c) -> int32_t {
        static_cast<Files*>(c)->push_back({std::string(k, kl), std::string(static_cast<const char*>(v), vl)});
        return 0;
      },
      &out);
  return out;
}

// Every value of the map lies inside [begin, end): nothing was copied.
void expect_points_into(const state_map* m, const void* begin, size_t size) {
  std::pair<const char*, const char*> range(static_cast<const char*>(begin),
                                            static_cast<const char*>(begin) + size);
  state_map_for_each(
      m,
      [](const char* k, uint64_t kl, const void* v, uint64_t vl, void* c) -> int32_t {
        auto* r = static_cast<std::pair<const char*, const char*>*>(c);
        // Keys are held to the same range as values. An end equal to the end of the range is
        // accepted, because it is one past the last byte.
        EXPECT_TRUE(k >= r->first && k + kl <= r->second);
        const char* value = static_cast<const char*>(v);
        EXPECT_TRUE(value >= r->first && value + vl <= r->second);
        return 0;
      },
      &range);
}

std::string standard_block(const char* format = "vst3") {
  std::vector<float> values = default_values();
  size_t size = 0;
  uint8_t* b = state_block_save(format, 48000.0f, values.data(), &size);
  std::string s(reinterpret_cast<char*>(b), size);
  std::free(b);
  return s;
}

// Checks the header that starts at offset at: the name with its NUL padding, mode, size, typeflag,
// magic and version. Owners, time and checksum are not compared here.
void expect_regular_file_header(const std::string& archive, size_t at, const std::string& name,
                                size_t content_length) {
  SCOPED_TRACE(name);
  std::string h = archive.substr(at, 512);
  EXPECT_EQ(h.substr(0, 100), name + std::string(100 - name.size(), '\0'));
  EXPECT_EQ(h.substr(100, 8), std::string("0000644\0", 8));
  char size_field[16];
  std::snprintf(size_field, sizeof size_field, "%011o", static_cast<unsigned>(content_length));
  // Twelve bytes are eleven octal digits and the NUL that snprintf adds: 4608 is written as
  // 00000011000.
  EXPECT_EQ(h.substr(124, 12), std::string(size_field, 12));
  EXPECT_EQ(h[156], '0');
  // The literal is split so that the two zeros are not taken as part of the octal escape before
  // them; the explicit 8 keeps the NUL in the string.
  EXPECT_EQ(h.substr(257, 8), std::string("ustar\0" "00", 8));
}

TEST(StateBlockLayout, StandardBlockByteForByte) {
  const std::string block = standard_block();
  // 512 for the outer header, 4608 for dsp.tar, which is a multiple of 512 and needs no padding,
  // and 1024 for the two closing blocks.
  ASSERT_EQ(block.size(), 6144u);  // 12 blocks of 512
  expect_regular_file_header(block, 0, "dsp.tar", 4608);
  EXPECT_EQ(block.substr(5120), std::string(1024, '\0'));

  // Headers take 3 of the 9 blocks, info.map 1, parameters.map 2, version 1 and the end of the
  // archive 2.
  const std::string inner = block.substr(512, 4608);  // 9 blocks of 512
  Files info = standard_info("vst3");
  set_entry(info, "platform", kPlatform);
  // The map files hold their records in key order (for these keys, plain byte order).
  std::sort(info.begin(), info.end());
  const std::string info_map = map_file(info);
  Files params = standard_parameters();
  std::sort(params.begin(), params.end());
  const std::string parameters_map = map_file(params);
  // These bounds fix the offsets used below. One content block for info.map puts the next header
  // at 1024; two for parameters.map, from 1536, put the version header at 2560.
  ASSERT_LT(info_map.size(), 512u);
  ASSERT_GT(parameters_map.size(), 512u);
  ASSERT_LE(parameters_map.size(), 1024u);

  expect_regular_file_header(inner, 0, "info.map", info_map.size());
  EXPECT_EQ(inner.substr(512, info_map.size()), info_map);
  expect_regular_file_header(inner, 1024, "parameters.map", parameters_map.size());
  EXPECT_EQ(inner.substr(1536, parameters_map.size()), parameters_map);
  expect_regular_file_header(inner, 2560, "version", 3);
  // The header's bytes add up to 3814 with the checksum field counted as eight spaces, which is
  // 7346 in octal. Five digits and two NULs overwrite seven of those spaces and the eighth stays.
  EXPECT_EQ(inner.substr(2560 + 148, 8), std::string("07346\0\0 ", 8));
  EXPECT_EQ(inner.substr(3072, 512), "1.0" + std::string(509, '\0'));
  EXPECT_EQ(inner.substr(3584), std::string(1024, '\0'));
}

TEST(StateArchive, BuildThenLoadKeepsEntriesAndPointsIntoTheBlock) {
  // Negative zero equals zero as a float, but entries compares bytes, so a lost sign bit would
  // show.
  const std::string rate = f32_bytes(96000.0f), position = f32_bytes(12.5f), mix = f32_bytes(-0.0f);
  // 99 bytes is the longest name tar_build accepts.
  const std::string name99(99, 'x');
  state_archive a;
  ASSERT_EQ(state_archive_init(&a), 0);
  state_map_insert(a.info, "sample_rate", 11, rate.data(), 4);
  state_map_insert(a.info, "id", 2, "korvo-yawpa", 11);
  state_map_insert(a.parameters, "position", 8, position.data(), 4);
  state_map_insert(a.parameters, "mix", 3, mix.data(), 4);
  // An empty value is still a record: 8 bytes of lengths and 7 of key. In key order it comes
  // before "mix", although it is inserted after it.
  state_map_insert(a.parameters, "mid_age", 7, "", 0);
  state_map_insert(a.inner_extra, "notes.txt", 9, "hello", 5);
  state_map_insert(a.inner_extra, name99.data(), 99, "long", 4);
  state_map_insert(a.outer_extra, "aaa.bin", 7, "\x01\x02", 2);
  size_t size = 0;
  uint8_t* block = state_archive_build(&a, &size);
  ASSERT_NE(block, nullptr);
  const Files info = entries(a.info), parameters = entries(a.parameters);
  state_archive_free(&a);

  state_archive loaded;
  ASSERT_EQ(state_archive_load(&loaded, block, size), 0);
  EXPECT_STREQ(loaded.version, "1.0");
  EXPECT_EQ(entries(loaded.info), info);
  EXPECT_EQ(entries(loaded.parameters), parameters);
  EXPECT_EQ(entries(loaded.inner_extra), (Files{{"notes.txt", "hello"}, {name99, "long"}}));
  EXPECT_EQ(entries(loaded.outer_extra), (Files{{"aaa.bin", "\x01\x02"}}));
  for (const state_map* m : {loaded.info, loaded.parameters, loaded.inner_extra, loaded.outer_extra})
    expect_points_into(m, block, size);
  // The loaded maps point into block, so block is released last.
  state_archive_free(&loaded);
  std::free(block);
}

// Each case has a single defect, so the EINVAL can be put down to it. An empty map has no map
// file, and 100 bytes is the first name length tar_build turns down.
TEST(StateArchive, BuildRefusesWhatCannotBeRead) {
  struct Case {
    const char* what;
    bool empty_info, empty_parameters;
    std::string inner_name;
  } const cases[] = {
      {"empty info", true, false, ""},
      {"empty parameters", false, true, ""},
      {"100-byte extra name", false, false, std::string(100, 'x')},
  };
  for (const Case& c : cases) {
    state_archive a;
    ASSERT_EQ(state_archive_init(&a), 0);
    if (!c.empty_info) state_map_insert(a.info, "id", 2, "korvo-yawpa", 11);
    if (!c.empty_parameters) state_map_insert(a.parameters, "mix", 3, "1234", 4);
    // An empty inner_name stands for a case without an extra file.
    if (!c.inner_name.empty()) state_map_insert(a.inner_extra, c.inner_name.data(), c.inner_name.size(), "x", 1);
    size_t size = 0;
    errno = 0;
    EXPECT_EQ(state_archive_build(&a, &size), nullptr) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    state_archive_free(&a);
  }
}

// White space may follow "1.0" but not precede it, and a trailing NUL does not count as white
// space. That last case passes its length of 4, since the string would otherwise end before the
// NUL.
TEST(StateArchive, VersionMustBeOneDotZeroThenWhiteSpace) {
  struct Case {
    std::string version;
    bool loads;
  } const cases[] = {
      {"1.0", true},    {"1.0\n", true}, {"1.0   ", true}, {"1.0\t\r\v\f", true},
      {"1.1", false},   {"1.", false},   {"1.01", false},  {"1.0x", false},
      {"", false},      {" 1.0", false}, {std::string("1.0\0", 4), false},
  };
  for (const Case& c : cases) {
    Files inner = standard_inner();
    set_entry(inner, "version", c.version);
    std::string block = block_of(inner);
    state_archive a;
    errno = 0;
    int r = state_archive_load(&a, block.data(), block.size());
    EXPECT_EQ(r, c.loads ? 0 : -1) << '"' << c.version << '"';
    if (r == 0) {
      // The white space after the number is not kept in the loaded version.
      EXPECT_STREQ(a.version, "1.0");
      state_archive_free(&a);
    } else {
      EXPECT_EQ(errno, EINVAL) << '"' << c.version << '"';
    }
  }
}

// tar_parse alone would take the empty buffer and the 1024 zero bytes as archives without files,
// so the load itself has to refuse those two.
TEST(StateArchive, LoadRefusesIncompleteOrMalformedBlocks) {
  auto without = [](const char* name) {
    Files inner = standard_inner();
    remove_entry(inner, name);
    return block_of(inner);
  };
  auto with_file = [](const char* name, const std::string& content) {
    Files inner = standard_inner();
    set_entry(inner, name, content);
    return block_of(inner);
  };
  std::string bad_inner_size = tar_of({{"dsp.tar", tar_of(standard_inner())}});
  // 512 skips the outer header and 124 reaches the first digit of the size field of info.map, the
  // first inner file in key order. read_size accepts only 0 to 7 there, so the space makes the
  // inner archive unreadable.
  bad_inner_size[512 + 124] = ' ';  // the first inner header's size field
  struct Case {
    const char* what;
    std::string block;
  } const cases[] = {
      {"empty block", ""},
      {"two empty blocks", std::string(1024, '\0')},
      {"no dsp.tar", tar_of({{"other.tar", tar_of(standard_inner())}})},
      {"no version", without("version")},
      {"no info.map", without("info.map")},
      {"no parameters.map", without("parameters.map")},
      {"info.map with a zero key length in its third record",
       with_file("info.map", map_file({{"a", "1"}, {"b", "2"}, {"", "3"}}))},
      {"parameters.map cut inside a record", with_file("parameters.map", map_file(standard_parameters()).substr(0, 30))},
      {"inner size field ends in a space", bad_inner_size},
  };
  for (const Case& c : cases) {
    // Left uninitialised on purpose of the checks below: the load must set all four map pointers
    // even when it fails, or the comparisons and the final free would work on indeterminate
    // values.
    state_archive a;
    errno = 0;
    EXPECT_EQ(state_archive_load(&a, c.block.data(), c.block.size()), -1) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    // Nothing usable is left behind, so freeing anyway does no harm.
    EXPECT_EQ(a.info, nullptr);
    EXPECT_EQ(a.parameters, nullptr);
    EXPECT_EQ(a.inner_extra, nullptr);
    EXPECT_EQ(a.outer_extra, nullptr);
    state_archive_free(&a);
  }
}

// "aaa" and "zzz" sort before and after the three standard inner files, so those must be found by
// name and not by position. "dsp.tar.bak" shares all of "dsp.tar" as a prefix and must still count
// as a different file.
TEST(StateArchive, ExtraFilesLoadButNeverShadowTheStandardOnes) {
  Files inner = standard_inner();
  set_entry(inner, "aaa", "first");
  set_entry(inner, "zzz", "last");
  std::string block = block_of(inner, {{"readme", "r"}, {"dsp.tar.bak", "b"}});
  state_archive a;
  ASSERT_EQ(state_archive_load(&a, block.data(), block.size()), 0);
  EXPECT_EQ(entries(a.inner_extra), (Files{{"aaa", "first"}, {"zzz", "last"}}));
  EXPECT_EQ(entries(a.outer_extra), (Files{{"dsp.tar.bak", "b"}, {"readme", "r"}}));
  EXPECT_EQ(entries(a.parameters).size(), 32u);
  state_archive_free(&a);
}

}  // namespace

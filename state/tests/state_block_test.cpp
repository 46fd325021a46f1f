// The plug-in's save content and the acceptance on restore: which blocks a restore takes,
// and that a refused one changes nothing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "block_fixtures.h"
#include "dsp/params.h"
#include "state/state_block.h"

namespace {

// Checks what a saved state block holds and which blocks a restore accepts. Blocks come either
// from state_block_save through this helper or from fixture record lists with entries replaced,
// added or removed. Refusal cases pre-fill the output array and look for any change, while
// acceptance cases compare the restored floats with the stored ones. The helper copies the
// returned buffer and releases it with free; a failed save is recorded and yields an empty string.
std::string saved(const char* format, float rate, const std::vector<float>& values) {
  size_t size = 0;
  uint8_t* b = state_block_save(format, rate, values.data(), &size);
  EXPECT_NE(b, nullptr);
  if (!b) return {};
  std::string s(reinterpret_cast<char*>(b), size);
  std::free(b);
  return s;
}

// Runs from 0.25 at index 0 to 108.75 at index 31, so two swapped parameters would show. Multiples
// of a quarter this small fit a float without rounding.
std::vector<float> distinct_values() {
  std::vector<float> v;
  for (int i = 0; i < 32; ++i) v.push_back(0.25f + 3.5f * static_cast<float>(i));
  return v;
}

// A missing key gives a marker text, so the comparison fails readably instead of building a string
// from null.
std::string info_value(const state_archive& a, const char* key) {
  uint64_t length = 0;
  const void* v = state_map_find(a.info, key, std::strlen(key), &length);
  return v ? std::string(static_cast<const char*>(v), length) : "<missing>";
}

TEST(StateBlockSave, WritesTheInfoAndAllParameters) {
  const std::vector<float> values = distinct_values();
  for (const char* format : {"vst3", "lv2", "clap"}) {
    std::string block = saved(format, 44100.0f, values);
    state_archive a;
    ASSERT_EQ(state_archive_load(&a, block.data(), block.size()), 0);
    EXPECT_EQ(info_value(a, "id"), "korvo-yawpa");
    EXPECT_EQ(info_value(a, "version_major"), i32_bytes(1));
    EXPECT_EQ(info_value(a, "version_minor"), i32_bytes(1));
    EXPECT_EQ(info_value(a, "version_revision"), i32_bytes(2));
    EXPECT_EQ(info_value(a, "version_build"), i32_bytes(1));
    EXPECT_EQ(info_value(a, "format"), format);
#if defined(_WIN32)
    EXPECT_EQ(info_value(a, "platform"), "windows");
#else
    EXPECT_EQ(info_value(a, "platform"), "linux");
#endif
    EXPECT_EQ(info_value(a, "sample_rate"), f32_bytes(44100.0f));
    for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
      uint64_t length = 0;
      const void* v = state_map_find(a.parameters, param_state_keys[i], std::strlen(param_state_keys[i]), &length);
      ASSERT_NE(v, nullptr) << param_state_keys[i];
      EXPECT_EQ(std::string(static_cast<const char*>(v), length), f32_bytes(values[i])) << param_state_keys[i];
    }
    state_archive_free(&a);
  }

  size_t size = 0;
  errno = 0;
  EXPECT_EQ(state_block_save(nullptr, 48000.0f, values.data(), &size), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

// A block built with one record of the standard content changed.
std::string with_info(const std::string& key, const std::string* value) {
  Files info = standard_info();
  // Null asks for removal, so a pointer to a string of any length, even zero, still means a
  // replaced value.
  if (value) {
    set_entry(info, key, *value);
  } else {
    remove_entry(info, key);
  }
  return block_of(standard_inner(info));
}

std::string with_parameter(const std::string& key, const std::string* value) {
  Files parameters = standard_parameters(distinct_values());
  if (value) {
    set_entry(parameters, key, *value);
  } else {
    remove_entry(parameters, key);
  }
  return block_of(standard_inner(standard_info(), parameters));
}

const std::string kNaN = f32_bytes(std::numeric_limits<float>::quiet_NaN());
// Built from raw bits, because passing a signalling NaN through a float can set its quiet bit on
// some processors and turn it into the case above.
const std::string kSignallingNaN = [] {
  uint32_t bits = 0x7F800001u;  // exponent all ones, a payload, quiet bit clear
  std::string s(4, '\0');
  std::memcpy(s.data(), &bits, 4);
  return s;
}();

TEST(StateBlockAccept, RefusedBlocksChangeNothing) {
  const std::string foreign = "korvo-other", longer = "korvo-yawpa!", shorter = "korvo-yawp";
  const std::string eight = std::string(8, '\0'), three = "abc", none;
  std::string outer_size_space = saved("vst3", 48000.0f, distinct_values());
  // Byte 135 is the last of the 12-byte size field that starts at 124 in the outer header, where a
  // NUL belongs.
  outer_size_space[135] = ' ';
  std::string outer_size_2_32 = outer_size_space;
  // Octal 40000000000 is 4 * 8^10 = 2^32, which would shrink to 0 in 32 bits. All 12 bytes are
  // copied, so the space from the previous variant is gone and the size is the only fault.
  std::memcpy(&outer_size_2_32[124], "40000000000\0", 12);
  std::string outer_size_nonoctal = outer_size_2_32;
  // The real size is 4608 bytes, octal 00000011000, so only the last digit is spoiled here.
  std::memcpy(&outer_size_nonoctal[124], "0000001100x\0", 12);
  struct Case {
    const char* what;
    std::string block;
  } const cases[] = {
      {"empty block", ""},
      {"foreign id", with_info("id", &foreign)},
      {"id plus one byte", with_info("id", &longer)},
      {"id short of one byte", with_info("id", &shorter)},
      {"no id", with_info("id", nullptr)},
      {"no bypass", with_parameter("bypass", nullptr)},
      {"no position (the first key)", with_parameter("position", nullptr)},
      {"8-byte mix", with_parameter("mix", &eight)},
      {"3-byte toe_age", with_parameter("toe_age", &three)},
      {"empty env_release", with_parameter("env_release", &none)},
      {"NaN lfo_skew", with_parameter("lfo_skew", &kNaN)},
      {"signalling NaN position", with_parameter("position", &kSignallingNaN)},
      {"outer size field ending in a space", outer_size_space},
      {"outer size field of 2^32", outer_size_2_32},
      {"outer size field not octal", outer_size_nonoctal},
  };
  for (const Case& c : cases) {
    float values[32];
    // No stored value is -7, so a refusal that had already written some parameters before finding
    // the bad one would show.
    for (float& v : values) v = -7.0f;
    errno = 0;
    EXPECT_EQ(state_block_accept(c.block.data(), c.block.size(), values), -1) << c.what;
    EXPECT_EQ(errno, EINVAL) << c.what;
    for (float v : values) ASSERT_EQ(v, -7.0f) << c.what;
  }
}

TEST(StateBlockAccept, AcceptedBlocksGiveTheRawStoredValues) {
  std::vector<float> odd = distinct_values();
  odd[PARAM_POSITION] = 150.0f;  // out of range: passed on, each adapter clamps its own way
  odd[PARAM_BYPASS] = 0.7f;
  odd[PARAM_LFO_SYNC_RATE] = 7.6f;
  odd[PARAM_MIX] = -std::numeric_limits<float>::infinity();
  odd[PARAM_MID_AGE] = -0.0f;

  const std::string eleven = "k", zero_rate = f32_bytes(0.0f);
  Files extra_info = standard_info("some-other-host");
  set_entry(extra_info, "comment", "anything");
  remove_entry(extra_info, "sample_rate");
  remove_entry(extra_info, "platform");
  // The stored version does not gate the restore: 9 is taken although the plug-in itself saves 1.
  set_entry(extra_info, "version_major", i32_bytes(9));
  Files extra_parameters = standard_parameters(odd);
  set_entry(extra_parameters, "future_knob", "12345678");
  Files extra_inner = standard_inner(extra_info, extra_parameters);
  set_entry(extra_inner, "presets.map", map_file({{"a", "b"}}));
  Files loose_version = standard_inner(standard_info("lv2"), standard_parameters(odd));
  set_entry(loose_version, "version", "1.0\r\n");
  std::string foreign_headers = block_of(standard_inner(standard_info(), standard_parameters(odd)));
  // The size field at 124 stays as it was, since the reader needs it to find the content.
  std::memcpy(&foreign_headers[257], "GNUtar ", 8);  // outer magic and version
  foreign_headers[156] = 'x';                         // outer typeflag
  std::memcpy(&foreign_headers[148], "0000000", 7);   // outer checksum
  // The inner archive starts right after the 512-byte outer header, so 512 + 100 is the mode field
  // of its first file. Seven bytes leave the field's closing eighth in place.
  std::memcpy(&foreign_headers[512 + 100], "0000777", 7);  // inner mode

  struct Case {
    const char* what;
    std::string block;
  } const cases[] = {
      {"saved as vst3", saved("vst3", 48000.0f, odd)},
      {"saved as lv2", saved("lv2", 0.0f, odd)},
      {"unknown format, keys and files; no rate or platform", block_of(extra_inner, {{"zz", "outer"}})},
      {"version with a line end", block_of(loose_version)},
      {"foreign magic, typeflag, checksum and mode", foreign_headers},
  };
  for (const Case& c : cases) {
    // No expected value has all bits zero, not even -0.0, so a slot left unwritten would differ.
    float values[32] = {};
    EXPECT_EQ(state_block_accept(c.block.data(), c.block.size(), values), 0) << c.what;
    // A comparison with == would take -0.0 and 0.0 for equal.
    EXPECT_EQ(std::memcmp(values, odd.data(), sizeof values), 0) << c.what;  // bit for bit
  }
}

// Only a block cut inside "dsp.tar" is refused; losing some of the closing zero blocks
// loses nothing.
TEST(StateBlockAccept, EveryTruncationInsideTheArchiveIsRefused) {
  const std::string block = saved("vst3", 48000.0f, distinct_values());
  // 512 bytes of outer header, 4608 of dsp.tar and 1024 of closing zeros.
  ASSERT_EQ(block.size(), 6144u);
  float values[32];
  for (size_t length = 0; length <= block.size(); ++length) {
    errno = 0;
    int r = state_block_accept(block.data(), length, values);
    // The content of dsp.tar ends at 512 + 4608 = 5120. Length 5119 is refused although it loses
    // just one of the inner archive's own closing zeros, because the outer size field promises
    // 4608 bytes.
    if (length >= 5120) {
      EXPECT_EQ(r, 0) << length;
    } else {
      EXPECT_EQ(r, -1) << length;
      EXPECT_EQ(errno, EINVAL) << length;
    }
  }
}

#ifdef YAWPA_FUZZ_REGRESSIONS_DIR
// Inputs the fuzzer once found faults with; each must now be handled without a fault, and
// anything accepted must hold 32 numbers.
TEST(StateBlockAccept, FuzzRegressionsStaySound) {
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(YAWPA_FUZZ_REGRESSIONS_DIR)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    float values[32];
    if (state_block_accept(bytes.data(), bytes.size(), values) == 0) {
      for (float v : values) EXPECT_FALSE(std::isnan(v)) << entry.path();
    }
    ++replayed;
  }
  // A directory without inputs reports a skip, so it cannot pass for a successful replay.
  if (replayed == 0) GTEST_SKIP() << "no regression inputs kept yet";
}
#endif

}  // namespace

// The .vstpreset reader and writer on their own: what the writer makes reads back to the same
// chunks, the layout is the one hosts expect byte for byte, and every malformed file of the
// table is refused with the reader's output untouched.
#include "presets/vstpreset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "malformed.h"

namespace {

const uint32_t kClass[4] = {0x5A1E7C3Bu, 0x94D24F60u, 0x8B172C6Du, 0x0E93A4F1u};

std::vector<uint8_t> make(const std::string& comp, const std::string& info) {
  size_t size = 0;
  uint8_t* b = vstpreset_write(kClass, comp.data(), comp.size(), info.data(), info.size(), &size);
  EXPECT_NE(b, nullptr);
  std::vector<uint8_t> v(b, b + size);
  std::free(b);
  return v;
}

std::string text(const VstPresetChunk& c) { return std::string(reinterpret_cast<const char*>(c.data), c.size); }

TEST(VstPreset, WriterLaysOutHeaderChunksAndListAsHostsReadThem) {
  const std::vector<uint8_t> f = make("state", "<xml/>");
  // 48 header bytes, 5 + 6 data bytes, "List", a count of 2 and two 20-byte entries.
  ASSERT_EQ(f.size(), 48u + 11u + 8u + 40u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 40), std::string("VST3\x01\x00\x00\x00" "5A1E7C3B94D24F608B172C6D0E93A4F1", 40));
  EXPECT_EQ(f[40], 59);  // the list offset, little-endian
  for (int i = 41; i < 48; ++i) EXPECT_EQ(f[i], 0);
  EXPECT_EQ(std::string(f.begin() + 48, f.begin() + 59), "state<xml/>");
  EXPECT_EQ(std::string(f.begin() + 59, f.begin() + 63), "List");
  EXPECT_EQ(std::string(f.begin() + 67, f.begin() + 71), "Comp");
  EXPECT_EQ(f[71], 48);
  EXPECT_EQ(f[79], 5);
  EXPECT_EQ(std::string(f.begin() + 87, f.begin() + 91), "Info");
  EXPECT_EQ(f[91], 53);
  EXPECT_EQ(f[99], 6);
}

TEST(VstPreset, ReadsBackWhatItWrote) {
  struct Case {
    std::string comp, info;
  } cases[] = {{"the state block", "<MetaInfo/>"}, {"no info chunk", ""}, {"", ""}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> f = make(c.comp, c.info);
    VstPresetFile out = {};
    ASSERT_EQ(vstpreset_read(f.data(), f.size(), kClass, &out), VSTPRESET_OK) << c.comp;
    EXPECT_EQ(text(out.comp), c.comp);
    EXPECT_EQ(text(out.info), c.info);
    EXPECT_EQ(out.cont.data, nullptr);
    EXPECT_EQ(std::memcmp(out.class_words, kClass, sizeof kClass), 0);
    // Without an expected class any well-formed id is read, and reported.
    VstPresetFile any = {};
    EXPECT_EQ(vstpreset_read(f.data(), f.size(), nullptr, &any), VSTPRESET_OK);
    EXPECT_EQ(any.class_words[3], kClass[3]);
  }
}

// A file of another writer: chunks in another order, a Cont before Comp, lower-case digits,
// bytes between the chunks. Found by id, not by place.
TEST(VstPreset, FindsChunksByIdWhereverTheyAre) {
  std::string f("VST3\x01\0\0\0" "5a1e7c3b94d24f608b172c6d0e93a4f1", 40);
  f += std::string(8, '\0');
  f[40] = 58;  // the list follows the 10 data bytes
  f += "CONTxxCOMP";
  auto put = [&](const char* id, uint64_t offset, uint64_t size) {
    f.append(id, 4);
    for (int i = 0; i < 8; ++i) f += static_cast<char>(offset >> (8 * i));
    for (int i = 0; i < 8; ++i) f += static_cast<char>(size >> (8 * i));
  };
  f += std::string("List\x03\0\0\0", 8);
  put("Cont", 48, 4);
  put("Comp", 54, 4);
  put("Comp", 48, 10);  // a second Comp: the first entry counts
  VstPresetFile out = {};
  ASSERT_EQ(vstpreset_read(f.data(), f.size(), kClass, &out), VSTPRESET_OK);
  EXPECT_EQ(text(out.comp), "COMP");
  EXPECT_EQ(text(out.cont), "CONT");
}

TEST(VstPreset, RefusesEveryMalformedFileAndLeavesTheOutputAlone) {
  const std::vector<uint8_t> good = make("a state block", "<MetaInfo/>");
  for (const MalformedPreset& m : malformed_presets(good)) {
    VstPresetFile out;
    std::memset(&out, 0xA5, sizeof out);
    VstPresetFile before;
    std::memcpy(&before, &out, sizeof out);
    EXPECT_EQ(vstpreset_read(m.bytes.data(), m.bytes.size(), kClass, &out), m.expected) << m.what;
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << m.what;
  }
  VstPresetFile out = {};
  EXPECT_EQ(vstpreset_read(nullptr, 0, kClass, &out), VSTPRESET_TRUNCATED);
}

TEST(VstPreset, WriterRefusesWhatTheReaderWouldRefuse) {
  size_t size = 0;
  std::vector<uint8_t> big(VSTPRESET_MAX_FILE);
  EXPECT_EQ(vstpreset_write(kClass, big.data(), big.size(), nullptr, 0, &size), nullptr);
  EXPECT_EQ(vstpreset_write(kClass, nullptr, 4, nullptr, 0, &size), nullptr);
  // The largest state that still fits: the reader takes the file whole.
  const size_t fits = VSTPRESET_MAX_FILE - 48 - 8 - 20;
  uint8_t* b = vstpreset_write(kClass, big.data(), fits, nullptr, 0, &size);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(size, size_t{VSTPRESET_MAX_FILE});
  VstPresetFile out = {};
  EXPECT_EQ(vstpreset_read(b, size, kClass, &out), VSTPRESET_OK);
  EXPECT_EQ(out.comp.size, fits);
  std::free(b);
}

TEST(VstPreset, MetaInfoEscapesWhatXmlReserves) {
  size_t size = 0;
  char* xml = vstpreset_meta_info("Yawpa", "Fx|Filter", "Rock & \"Roll\" <1>", "Auto-wah", &size);
  ASSERT_NE(xml, nullptr);
  const std::string s(xml, size);
  std::free(xml);
  EXPECT_EQ(s.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), 0u);
  EXPECT_NE(s.find("<Attr id=\"Name\" value=\"Rock &amp; &quot;Roll&quot; &lt;1&gt;\" type=\"string\""), std::string::npos);
  EXPECT_NE(s.find("<Attr id=\"MediaType\" value=\"VstPreset\""), std::string::npos);
  EXPECT_NE(s.find("<Attr id=\"PlugInCategory\" value=\"Fx|Filter\""), std::string::npos);
  EXPECT_NE(s.find("<Attr id=\"MusicalCategory\" value=\"Auto-wah\""), std::string::npos);
  EXPECT_EQ(s.rfind("</MetaInfo>"), s.size() - 13);
}

}  // namespace

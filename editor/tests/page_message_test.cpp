// The page protocol's texts: what every page message reads as, and the value message's form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/page_message.h"

namespace {

struct ParseCase {
  const char* text;
  PageMessageKind kind;
  uint32_t index;
  uint32_t bits;
};

// The gesture messages with every form the page's "%x %x" allows, and what is refused.
const ParseCase kCases[] = {
    {"s 5 42c80000", PAGE_MESSAGE_SET, 5, 0x42c80000},
    {"b 00000023 3f000000", PAGE_MESSAGE_BEGIN, 35, 0x3f000000},
    {"e 0x1F 0XC2C80000", PAGE_MESSAGE_END, 31, 0xc2c80000},
    {"s\t\t7\n\r ABCDEF01 trailing text", PAGE_MESSAGE_SET, 7, 0xabcdef01},
    {"sX5 1", PAGE_MESSAGE_SET, 5, 1},               // the separator is not examined
    {"s 0 80000000", PAGE_MESSAGE_SET, 0, 0x80000000},  // -0 passes as bits
    {"s 1 7f800000", PAGE_MESSAGE_SET, 1, 0x7f800000},  // +inf
    {"s 2 ff800001", PAGE_MESSAGE_SET, 2, 0xff800001},  // a signalling NaN with payload
    {"s 3 000000000000000042c80000", PAGE_MESSAGE_SET, 3, 0x42c80000},  // leading zeros are free
    {"s 24 3f800000", PAGE_MESSAGE_IGNORED, 0, 0},    // index 36 of 36
    {"s ffffffff 0", PAGE_MESSAGE_IGNORED, 0, 0},
    {"s 100000005 0", PAGE_MESSAGE_IGNORED, 0, 0},   // would be 5 if cut to 32 bits
    {"s 5 142c80000", PAGE_MESSAGE_IGNORED, 0, 0},   // bits over 32 bits
    {"s", PAGE_MESSAGE_IGNORED, 0, 0},
    {"s ", PAGE_MESSAGE_IGNORED, 0, 0},
    {"s 5", PAGE_MESSAGE_IGNORED, 0, 0},
    {"s zz 1", PAGE_MESSAGE_IGNORED, 0, 0},
    {"s 5 xyz", PAGE_MESSAGE_IGNORED, 0, 0},
    {"s 0x", PAGE_MESSAGE_IGNORED, 0, 0},
    {"s -1 0", PAGE_MESSAGE_IGNORED, 0, 0},
    {"s +5 0", PAGE_MESSAGE_IGNORED, 0, 0},
    {"S 5 42c80000", PAGE_MESSAGE_IGNORED, 0, 0},    // letters are case-sensitive
    {"x 5 42c80000", PAGE_MESSAGE_IGNORED, 0, 0},
    {"", PAGE_MESSAGE_IGNORED, 0, 0},
    {"b", PAGE_MESSAGE_IGNORED, 0, 0},
    {"m", PAGE_MESSAGE_IGNORED, 0, 0},
    {"g", PAGE_MESSAGE_GET_ALL, 0, 0},
    {"g anything at all", PAGE_MESSAGE_GET_ALL, 0, 0},
};

TEST(PageMessage, ReadsGesturesAndRefusesEverythingMalformed) {
  for (const ParseCase& c : kCases) {
    PageMessage m = page_message_parse(c.text, 36);
    EXPECT_EQ(c.kind, m.kind) << '"' << c.text << '"';
    if (c.kind == PAGE_MESSAGE_IGNORED || c.kind == PAGE_MESSAGE_GET_ALL) continue;
    EXPECT_EQ(c.index, m.index) << c.text;
    EXPECT_EQ(c.bits, m.bits) << c.text;
  }
}

TEST(PageMessage, TextPayloadStartsAtTheThirdCharacter) {
  const char* text = "m kivoV1 getNews ";
  PageMessage m = page_message_parse(text, 36);
  ASSERT_EQ(PAGE_MESSAGE_TEXT, m.kind);
  EXPECT_EQ(text + 2, m.text);
  EXPECT_STREQ("kivoV1 getNews ", m.text);

  m = page_message_parse("m ", 36);  // an empty payload is still a message
  ASSERT_EQ(PAGE_MESSAGE_TEXT, m.kind);
  EXPECT_STREQ("", m.text);

  // The preset store's requests take the same form under their own letter.
  text = "p save {\"name\": \"x\"}";
  m = page_message_parse(text, 36);
  ASSERT_EQ(PAGE_MESSAGE_PRESET, m.kind);
  EXPECT_EQ(text + 2, m.text);
  EXPECT_EQ(PAGE_MESSAGE_IGNORED, page_message_parse("p", 36).kind);
  EXPECT_EQ(PAGE_MESSAGE_IGNORED, page_message_parse(nullptr, 36).kind);
}

TEST(PageMessage, TheParameterCountBoundsTheIndex) {
  EXPECT_EQ(PAGE_MESSAGE_SET, page_message_parse("s 1 0", 2).kind);
  EXPECT_EQ(PAGE_MESSAGE_IGNORED, page_message_parse("s 2 0", 2).kind);
  EXPECT_EQ(PAGE_MESSAGE_IGNORED, page_message_parse("s 0 0", 0).kind);
  EXPECT_EQ(PAGE_MESSAGE_SET, page_message_parse("s ffffffff 0", 0x100000000ull).kind);
}

TEST(PageMessage, ValueTextHasEightLowerCaseDigitsEach) {
  struct {
    uint32_t index, bits;
    const char* text;
  } cases[] = {
      {5, 0x42c80000, "s 00000005 42c80000"},
      {32, 0x3f000000, "s 00000020 3f000000"},
      {0, 0x80000000, "s 00000000 80000000"},
      {0xffffffff, 0xffffffff, "s ffffffff ffffffff"},
      {0xABCDEF, 0x7fc00001, "s 00abcdef 7fc00001"},
  };
  for (const auto& c : cases) {
    char out[PAGE_VALUE_TEXT_SIZE];
    memset(out, 'x', sizeof out);
    page_format_value(out, c.index, c.bits);
    EXPECT_STREQ(c.text, out);
    // What the editor writes, it reads back unchanged.
    PageMessage m = page_message_parse(out, 0x100000000ull);
    EXPECT_EQ(c.index, m.index);
    EXPECT_EQ(c.bits, m.bits);
  }
}

// Keys the page leaves to the host, as the page writes them, and every way a text can fail to
// be one: a bad phase, a code out of range or with other characters, anything after it.
TEST(PageMessage, KeysAreReadStrictly) {
  struct {
    const char* text;
    bool read;
    PageKeyPhase phase;
    uint8_t vk, modifiers;
    const char* code;
  } cases[] = {
      {"k d 20 0 Space", true, PAGE_KEY_DOWN, 0x20, 0, "Space"},
      {"k r 58 0 KeyX", true, PAGE_KEY_REPEAT, 0x58, 0, "KeyX"},
      {"k u 0d 2 NumpadEnter", true, PAGE_KEY_UP, 0x0d, PAGE_KEY_CONTROL, "NumpadEnter"},
      {"k d fe f F24", true, PAGE_KEY_DOWN, 0xfe, 15, "F24"},
      {"k d 1 0 A", true, PAGE_KEY_DOWN, 1, 0, "A"},  // one digit is enough
      {"k d 5A 4 KeyZ", true, PAGE_KEY_DOWN, 0x5a, PAGE_KEY_ALT, "KeyZ"},
      {"k d 20 0 KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK", true, PAGE_KEY_DOWN, 0x20, 0, "KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK"},
      {"k d 20 0 KKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKK", false, PAGE_KEY_DOWN, 0, 0, ""},  // 33 characters
      {"k d 00 0 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d ff 0 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d 120 0 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d 20 10 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d 20 0 ", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d 20 0", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d 20 0 Space ", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d 20 0 Space\n", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d 20 0 Key-A", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d 20  0 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d 0x20 0 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k x 20 0 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k D 20 0 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k dd 20 0 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k d -1 0 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"k ", false, PAGE_KEY_DOWN, 0, 0, ""},
      {"K d 20 0 Space", false, PAGE_KEY_DOWN, 0, 0, ""},
  };
  for (const auto& c : cases) {
    PageMessage m = page_message_parse(c.text, 36);
    ASSERT_EQ(c.read ? PAGE_MESSAGE_KEY : PAGE_MESSAGE_IGNORED, m.kind) << '"' << c.text << '"';
    if (!c.read) continue;
    EXPECT_EQ(c.phase, m.key_phase) << c.text;
    EXPECT_EQ(c.vk, m.key_vk) << c.text;
    EXPECT_EQ(c.modifiers, m.key_modifiers) << c.text;
    EXPECT_STREQ(c.code, m.text) << c.text;
  }
}

}  // namespace

// The module-path handling of the entry step, with paths of any length and shape, the strict
// UTF-16 conversion of the string fields and the reader of typed numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "vst3/module.h"
#include "vst3/text.h"

namespace {

// A reader with GetModuleFileNameW's contract over a fixed UTF-16 path: it writes what fits
// and returns the buffer size when the path was cut.
struct FakeModuleName {
  std::u16string path;
  int calls;
};

uint32_t fake_reader(void* context, char16_t* buffer, uint32_t size) {
  FakeModuleName* f = static_cast<FakeModuleName*>(context);
  ++f->calls;
  if (f->path.empty()) return 0;
  const uint32_t length = static_cast<uint32_t>(f->path.size());
  if (length >= size) {
    memcpy(buffer, f->path.data(), (size - 1) * sizeof(char16_t));
    buffer[size - 1] = 0;
    return size;
  }
  memcpy(buffer, f->path.c_str(), (length + 1) * sizeof(char16_t));
  return length;
}

TEST(ModulePath, LongPathsAreReadWholeByDoublingTheBuffer) {
  struct Case {
    size_t length;
    int calls;  // 260, 520, 1040, ...
  } cases[] = {{10, 1}, {259, 1}, {260, 2}, {600, 3}, {5000, 6}};
  for (const Case& c : cases) {
    FakeModuleName f = {u"D:\\" + std::u16string(c.length - 3, u'p'), 0};
    char* path = module_read_path(fake_reader, &f);
    ASSERT_NE(nullptr, path) << c.length;
    EXPECT_EQ("D:\\" + std::string(c.length - 3, 'p'), path) << c.length;
    EXPECT_EQ(c.calls, f.calls) << c.length;
    free(path);
  }
  FakeModuleName failing = {u"", 0};
  EXPECT_EQ(nullptr, module_read_path(fake_reader, &failing));
}

// Folders beyond ASCII come out in UTF-8, the form the editor reads them in; a name that is
// not UTF-16 (a lone surrogate) is refused rather than repaired.
TEST(ModulePath, PathsBeyondAsciiBecomeUtf8) {
  struct Case {
    std::u16string wide;
    const char* utf8;  // null: refused
  } cases[] = {
      {u"C:\\Users\\Jos\u00e9\\VST3\\x.vst3", "C:\\Users\\Jos\xC3\xA9\\VST3\\x.vst3"},
      {u"D:\\\u97f3\u697d\\x.vst3", "D:\\\xE9\x9F\xB3\xE6\xA5\xBD\\x.vst3"},
      {u"D:\\\U0001F3B5\\x.vst3", "D:\\\xF0\x9F\x8E\xB5\\x.vst3"},
      {std::u16string(u"D:\\") + char16_t(0xD83C) + u"\\x.vst3", nullptr},
      {std::u16string(u"D:\\") + char16_t(0xDFB5) + u"\\x.vst3", nullptr},
      {std::u16string(u"D:\\x") + char16_t(0xD83C), nullptr},
  };
  for (const Case& c : cases) {
    FakeModuleName f = {c.wide, 0};
    char* path = module_read_path(fake_reader, &f);
    if (c.utf8) {
      ASSERT_NE(nullptr, path) << c.utf8;
      EXPECT_STREQ(c.utf8, path);
    } else {
      EXPECT_EQ(nullptr, path);
    }
    free(path);
  }
}

TEST(ModulePath, FoldersAreTheModuleFolderAndItsSiblingResources) {
  char* folder = nullptr;
  char* resources = nullptr;
  ASSERT_EQ(0, module_folders_from_path("D:\\Plug\\x.vst3\\Contents\\x86_64-win\\x.vst3", '\\', &folder, &resources));
  EXPECT_STREQ("D:\\Plug\\x.vst3\\Contents\\x86_64-win", folder);
  EXPECT_STREQ("D:\\Plug\\x.vst3\\Contents\\Resources", resources);
  free(folder);
  free(resources);

  ASSERT_EQ(0, module_folders_from_path("/home/u/.vst3/k.vst3/Contents/x86_64-linux/k.so", '/', &folder, &resources));
  EXPECT_STREQ("/home/u/.vst3/k.vst3/Contents/x86_64-linux", folder);
  EXPECT_STREQ("/home/u/.vst3/k.vst3/Contents/Resources", resources);
  free(folder);
  free(resources);

  // No separator to cut at, or no parent: refused, nothing allocated.
  EXPECT_EQ(-1, module_folders_from_path("x.vst3", '\\', &folder, &resources));
  EXPECT_EQ(-1, module_folders_from_path("C:x\\x.vst3", '\\', &folder, &resources));
}

TEST(Utf16, ConversionIsStrictAndBounded) {
  vst3_char16 out[8];
  EXPECT_EQ(5, vst3_utf16_from_utf8(out, 8, "Yawpa"));
  EXPECT_EQ(u"Yawpa", std::u16string(out));
  EXPECT_EQ(3, vst3_utf16_from_utf8(out, 8, "\xC3\xA9\xF0\x9F\x8E\xB5"));  // é and a surrogate pair
  EXPECT_EQ(u"\u00E9\U0001F3B5", std::u16string(out));
  const char* refused[] = {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF", "12345678"};
  for (const char* text : refused) {
    out[0] = u'x';
    EXPECT_EQ(-1, vst3_utf16_from_utf8(out, 8, text)) << text;
    EXPECT_EQ(0, out[0]);
  }
}

// Exact where the number has at most 15 significant digits and a small exponent (every text
// the controller writes); near otherwise. Texts that hold no number leave the value alone.
TEST(TextValue, ReadsADecimalNumberAndIgnoresWhatFollows) {
  const double REFUSED = -12345;
  struct Case {
    std::u16string text;
    double value;      // REFUSED: no number
    double tolerance;  // relative; 0: exactly this double
  } cases[] = {
      {u"12.5", 12.5, 0},
      {u"12.30", 12.3, 0},
      {u"31.62", 31.62, 0},
      {u"-100.00", -100, 0},
      {u"  \t-0.78", -0.78, 0},
      {u"+3", 3, 0},
      {u"12.", 12, 0},
      {u".5", 0.5, 0},
      {u"0.05", 0.05, 0},
      {u"75 %", 75, 0},
      {u"2.5e2Hz", 250, 0},
      {u"1E-3", 0.001, 0},
      {u"6e+1", 60, 0},
      {u"5e", 5, 0},      // a letter after the number, not an exponent
      {u"5e-x", 5, 0},
      {u"5 e3", 5, 0},
      {u"1,5", 1, 0},     // the decimal point is a point whatever the locale
      {u"0x10", 0, 0},
      {u"-0", 0, 0},
      {u"999999999999999.99", 999999999999999.99, 0},
      {u"12345678901234567890123", 1.2345678901234568e22, 1e-15},  // digits beyond 19
      {u"0." + std::u16string(30, u'0') + u"25", 2.5e-31, 1e-15},
      {u"1" + std::u16string(300, u'0'), 1e300, 1e-14},
      {u"0." + std::u16string(400, u'0') + u"1", 0, 0},  // below the double range: zero
      {u"1e-99999999999999999999", 0, 0},                 // an exponent that would overflow
      {u"", REFUSED, 0},
      {u"abc", REFUSED, 0},
      {u"-", REFUSED, 0},
      {u"+", REFUSED, 0},
      {u".", REFUSED, 0},
      {u"   ", REFUSED, 0},
      {u"-.e5", REFUSED, 0},
      {u"e5", REFUSED, 0},
      {u"--5", REFUSED, 0},
      {u"- 5", REFUSED, 0},
      {u"\u00A05", REFUSED, 0},  // a no-break space is not a blank
      {u"inf", REFUSED, 0},
      {u"nan", REFUSED, 0},
      {u"1e309", REFUSED, 0},     // beyond the double range
      {u"-1" + std::u16string(400, u'0'), REFUSED, 0},
      {u"1e99999999999999999999", REFUSED, 0},
  };
  for (const Case& c : cases) {
    const std::string shown(c.text.begin(), c.text.end());
    double value = REFUSED;
    const bool read = vst3_text_value(c.text.c_str(), &value);
    EXPECT_EQ(c.value != REFUSED, read) << shown;
    if (c.tolerance == 0) {
      EXPECT_EQ(c.value, value) << shown;
      EXPECT_FALSE(std::signbit(value) && value == 0) << shown;
    } else {
      EXPECT_NEAR(c.value, value, c.tolerance * std::fabs(c.value)) << shown;
    }
  }
}

}  // namespace

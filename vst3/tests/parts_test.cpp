// The module-path handling of the entry step, with paths of any length and shape, and the
// strict UTF-16 conversion of the string fields.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vst3/module.h"
#include "vst3/text.h"

namespace {

// A reader with GetModuleFileNameA's contract over a fixed path: it writes what fits and
// returns the buffer size when the path was cut.
struct FakeModuleName {
  std::string path;
  int calls;
};

uint32_t fake_reader(void* context, char* buffer, uint32_t size) {
  FakeModuleName* f = static_cast<FakeModuleName*>(context);
  ++f->calls;
  if (f->path.empty()) return 0;
  const uint32_t length = static_cast<uint32_t>(f->path.size());
  if (length >= size) {
    memcpy(buffer, f->path.data(), size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  memcpy(buffer, f->path.c_str(), length + 1);
  return length;
}

TEST(ModulePath, LongPathsAreReadWholeByDoublingTheBuffer) {
  struct Case {
    size_t length;
    int calls;  // 260, 520, 1040, ...
  } cases[] = {{10, 1}, {259, 1}, {260, 2}, {600, 3}, {5000, 6}};
  for (const Case& c : cases) {
    FakeModuleName f = {std::string("D:\\") + std::string(c.length - 3, 'p'), 0};
    char* path = module_read_path(fake_reader, &f);
    ASSERT_NE(nullptr, path) << c.length;
    EXPECT_EQ(f.path, path) << c.length;
    EXPECT_EQ(c.calls, f.calls) << c.length;
    free(path);
  }
  FakeModuleName failing = {"", 0};
  EXPECT_EQ(nullptr, module_read_path(fake_reader, &failing));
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

}  // namespace

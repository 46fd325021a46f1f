// The built-in loader's readers: versions, channel settings and folder rules, on the texts
// the registry and the environment may hold.
#include <gtest/gtest.h>

#include <string>

#include "editor/windows/runtime_rules.h"

namespace {

bool parse(const std::u16string& text, RuntimeVersion* v) { return runtime_version_parse(text.data(), text.size(), v); }

TEST(RuntimeRules, VersionsAreFourDecimalPartsAndNothingElse) {
  const struct {
    std::u16string text;
    bool valid;
    RuntimeVersion version;
  } cases[] = {
      {u"120.0.2210.91", true, {{120, 0, 2210, 91}}},
      {u"0.0.0.0", true, {{0, 0, 0, 0}}},
      {u"999999999.1.2.3", true, {{999999999, 1, 2, 3}}},
      {u"007.0.0.1", true, {{7, 0, 0, 1}}},
      {u"1234567890.0.0.0", false, {}},  // ten digits: beyond what a part may hold
      {u"", false, {}},
      {u"120.0.2210", false, {}},
      {u"120.0.2210.91.5", false, {}},
      {u"120.0.2210.91 beta", false, {}},
      {u"120..2210.91", false, {}},
      {u".0.2210.91", false, {}},
      {u"120.0.2210.", false, {}},
      {u"+120.0.2210.91", false, {}},
      {u" 120.0.2210.91", false, {}},
      {u"12a.0.2210.91", false, {}},
      {std::u16string(u"120.0.2210.9\0" u"1", 14), false, {}},  // a NUL inside the length
      {u"Application", false, {}},
  };
  for (const auto& c : cases) {
    RuntimeVersion v{{9, 9, 9, 9}};
    EXPECT_EQ(c.valid, parse(c.text, &v)) << std::string(c.text.begin(), c.text.end());
    if (c.valid) {
      EXPECT_EQ(0, runtime_version_compare(c.version, v));
    }
  }
}

TEST(RuntimeRules, VersionsCompareAsNumbersFromTheLeft) {
  const struct {
    RuntimeVersion a, b;
    int order;
  } cases[] = {
      {{{100, 0, 0, 0}}, {{99, 9, 9, 9}}, 1},
      {{{86, 0, 616, 0}}, RUNTIME_VERSION_MINIMUM, 0},
      {{{86, 0, 615, 99}}, RUNTIME_VERSION_MINIMUM, -1},
      {{{85, 0, 1, 0}}, RUNTIME_VERSION_MINIMUM, -1},
      {{{120, 0, 2210, 91}}, {{120, 0, 2210, 100}}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.order, runtime_version_compare(c.a, c.b));
    EXPECT_EQ(-c.order, runtime_version_compare(c.b, c.a));
  }
}

TEST(RuntimeRules, AVersionedFolderIsNamedByItsLastComponent) {
  const struct {
    std::u16string folder;
    bool valid;
  } cases[] = {
      {u"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91", true},
      {u"C:/rt/m-stable/121.0.1.2", true},
      {u"121.0.1.2", true},
      {u"C:\\rt\\Application", false},
      {u"C:\\rt\\120.0.2210.91\\", false},  // the version must be the last component itself
      {u"C:\\rt\\120.0.2210.91\\EBWebView", false},
      {u"", false},
  };
  for (const auto& c : cases) {
    RuntimeVersion v{};
    EXPECT_EQ(c.valid, runtime_folder_version(c.folder.data(), c.folder.size(), &v))
        << std::string(c.folder.begin(), c.folder.end());
  }
  RuntimeVersion v{};
  const std::u16string folder = u"C:\\a\\1.2.3.4";
  ASSERT_TRUE(runtime_folder_version(folder.data(), folder.size(), &v));
  EXPECT_EQ(0, runtime_version_compare(v, RuntimeVersion{{1, 2, 3, 4}}));
}

TEST(RuntimeRules, ChannelsFollowTheSearchKindAndTheList) {
  const struct {
    bool reverse;
    const char16_t* list;  // null: no list
    std::string order;     // channels as digits
  } cases[] = {
      {false, nullptr, "0123"},
      {true, nullptr, "3210"},
      {false, u"0,2", "02"},
      {true, u"0,2", "20"},
      {false, u"1", "1"},
      {false, u" 3 , 1 ", "13"},
      {false, u"3,3,3", "3"},
      {false, u"", "0"},         // an entry that names no channel counts as stable
      {false, u"9,beta", "0"},
      {false, u"2,,", "02"},
      {false, u"12", "0"},
  };
  for (const auto& c : cases) {
    const size_t length = c.list != nullptr ? std::char_traits<char16_t>::length(c.list) : 0;
    const RuntimeChannels channels = runtime_channels(c.reverse, c.list, length);
    std::string order;
    for (uint32_t i = 0; i < channels.count; ++i) order += char('0' + channels.channel[i]);
    EXPECT_EQ(c.order, order) << (c.list ? std::string(c.list, c.list + length) : "(no list)");
  }
}

TEST(RuntimeRules, OnlyASettingOfOneAsksForTheReversedSearch) {
  const struct {
    std::u16string text;
    bool one;
  } cases[] = {
      {u"1", true},  {u" 1", true}, {u"+1", true}, {u"01", true}, {u"1 ", true}, {u"1x", true},
      {u"", false},  {u"0", false}, {u"2", false}, {u"10", false}, {u"-1", false}, {u"true", false},
      {u"+", false}, {u" ", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.one, runtime_setting_is_one(c.text.data(), c.text.size())) << std::string(c.text.begin(), c.text.end());
}

TEST(RuntimeRules, TheStableBrowserAndRelativeFoldersAreRefused) {
  const struct {
    std::u16string folder;
    bool stable_browser;
    bool absolute;
  } cases[] = {
      {u"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\120.0.2210.91", true, true},
      {u"C:\\Program Files (x86)\\Microsoft\\EDGE\\application", true, true},
      {u"c:/x/edge/Application/", true, true},
      {u"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application\\120.0.2210.91", false, true},
      {u"C:\\Microsoft\\Edge Beta\\Application\\130.0.1.1", false, true},
      {u"D:\\fixed\\Microsoft.WebView2.FixedVersionRuntime.120.0.2210.91.x64", false, true},
      {u"\\\\server\\share\\runtime", false, true},
      {u"fixed\\runtime", false, false},
      {u"C:fixed", false, false},
      {u"\\fixed", false, false},
      {u"\\\\\\x", false, false},
      {u"", false, false},
  };
  for (const auto& c : cases) {
    const std::string shown(c.folder.begin(), c.folder.end());
    EXPECT_EQ(c.stable_browser, runtime_folder_is_stable_browser(c.folder.data(), c.folder.size())) << shown;
    EXPECT_EQ(c.absolute, runtime_folder_is_absolute(c.folder.data(), c.folder.size())) << shown;
  }
}

}  // namespace

// The check that keeps the page's navigations inside its folder, against the spellings a
// hostile page could choose.
#include <gtest/gtest.h>

#include <string>

#include "editor/file_address.h"

namespace {

std::string narrow(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out += *text < 0x80 ? char(*text) : '?';
  return out;
}

// The folder is written with backslashes and a plain space, so a row with "/" and "%20" can match
// only once separators are treated alike and escapes decoded. The "Resources2" row shows that a
// shared prefix is not enough: a separator must follow the folder's name.
TEST(FileAddress, StaysInsideTheFolderWhateverTheSpelling) {
  const char16_t* folder = u"C:\\Plug-Ins\\Yawpa Resources";
  struct {
    const char16_t* uri;
    // The answer expected for uri.
    bool inside;
  } cases[] = {
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/index.html", true},
      {u"file:///c:/plug-ins/YAWPA%20RESOURCES/index.html", true},  // Windows names ignore case
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/a/b.html?x=1#y", true},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/%C3%A4.html", true},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/\u00e4\U0001F3B5.html", true},
      {u"file:///C:\\Plug-Ins\\Yawpa Resources\\index.html", true},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/", false},  // the folder itself is no file
      {u"file:///C:/Plug-Ins/Yawpa%20Resources", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources2/index.html", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/../x.html", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/%2E%2E/x.html", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/.%2e%5cx.html", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources%5c..%5c..%5cwin.ini", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/a/..", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/./index.html", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/%00.html", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/%zz.html", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/%2", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/%", false},
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/%ff.html", false},        // not UTF-8
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/%C0%AE%C0%AE/x", false},  // overlong "."
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/%ED%A0%80.html", false},  // an encoded surrogate
      {u"file:///C:/Plug-Ins/Yawpa%20Resources/\xD800.html", false},     // an unpaired one
      {u"file:///C:/Plug-Ins/Yawpa%C3%A4Resources/index.html", false},
      {u"file://server/C:/Plug-Ins/Yawpa%20Resources/index.html", false},
      {u"file:/C:/Plug-Ins/Yawpa%20Resources/index.html", false},
      {u"FILE:///C:/Plug-Ins/Yawpa%20Resources/index.html", false},
      {u"https:///C:/Plug-Ins/Yawpa%20Resources/index.html", false},
      {u"", false},
  };
  // EXPECT lets the later rows run after a mismatch, and the printed address tells which row
  // failed.
  for (const auto& c : cases) EXPECT_EQ(c.inside, file_address_in_folder(c.uri, folder)) << narrow(c.uri);
}

TEST(FileAddress, NetworkFoldersAndEdgeArguments) {
  // For a network folder the server is the address's host, hence two slashes after "file:" and not
  // three.
  EXPECT_TRUE(file_address_in_folder(u"file://server/share/res/index.html", u"\\\\server\\share\\res"));
  EXPECT_FALSE(file_address_in_folder(u"file://server/share/other/index.html", u"\\\\server\\share\\res"));
  // With three slashes the host is empty, so "server" is only a folder name in a local path.
  EXPECT_FALSE(file_address_in_folder(u"file:///server/share/res/index.html", u"\\\\server\\share\\res"));
  EXPECT_TRUE(file_address_in_folder(u"file:///C:/p/%C3%A4/i.html", u"C:/p/\u00e4"));  // either separator
  // %C3%84 is the capital U+00C4 and the folder ends in U+00E4. Only ASCII letters are matched
  // without regard to case.
  EXPECT_FALSE(file_address_in_folder(u"file:///C:/p/%C3%84/i.html", u"C:/p/\u00e4"));  // non-ASCII exact
  EXPECT_FALSE(file_address_in_folder(nullptr, u"C:\\p"));
  EXPECT_FALSE(file_address_in_folder(u"file:///C:/p/i.html", nullptr));
  // An empty folder must hold nothing. Taken as a plain prefix it would match every address.
  EXPECT_FALSE(file_address_in_folder(u"file:///C:/x/index.html", u""));
}

}  // namespace

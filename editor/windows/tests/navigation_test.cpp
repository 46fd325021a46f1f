// The navigation policy: the page stays the only thing the editor shows. Web addresses are
// cancelled and handed to the system's handler (captured here instead of started), every
// other scheme is dropped, and file addresses must stay inside the page's folder.
#include <string>
#include <vector>

#include "editor/windows/editor_internal.h"
#include "editor/windows/tests/editor_fixture.h"

namespace {

const std::string kOpen = "rundll32 url.dll,FileProtocolHandler \"";

struct AddressCase {
  const char* address;
  bool stays;           // the navigation goes ahead (the new window is left to the runtime)
  bool opens_outside;   // handed to the system's handler
};

// The page's folder is "<tests>\test page"; its address form is file:///Z:/.../test%20page.
std::vector<AddressCase> address_cases(const std::string& page_folder_uri) {
  static std::vector<std::string> keep;
  keep = {page_folder_uri + "/index.html", page_folder_uri + "/panel/news.html#top",
          page_folder_uri + "/../secret.txt", page_folder_uri + "/%2e%2e/secret.txt",
          page_folder_uri + "%20two/index.html"};
  return {
      {"https://korvo.digital/news?id=7", false, true},
      {"http://example.org/", false, true},
      {"HTTPS://EXAMPLE.ORG/", false, true},
      {"ms-msdt:/id PCWDiagnostic /skip force", false, false},
      {"search-ms:query=calc&crumb=location:\\\\evil\\share", false, false},
      {"javascript:alert(1)", false, false},
      {"https://example.org/\"&calc.exe", false, false},
      {"FILE:///C:/Windows/win.ini", false, false},
      {"file:///C:/Windows/win.ini", false, false},
      {"file://evil-host/share/x.html", false, false},
      {keep[0].c_str(), true, false},
      {keep[1].c_str(), true, false},
      {keep[2].c_str(), false, false},
      {keep[3].c_str(), false, false},
      {keep[4].c_str(), false, false},  // a sibling folder whose name starts the same
  };
}

std::string folder_uri(const std::string& folder) {
  std::string uri = "file:///";
  for (char c : folder) uri += c == '\\' ? std::string("/") : c == ' ' ? std::string("%20") : std::string(1, c);
  return uri;
}

TEST_F(EditorTest, NavigationsLeaveThePageOnlyForWebAddresses) {
  Watchdog dog(60, "navigations");
  external_capture_start();
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  ASSERT_TRUE(wait_log("navigation file:///"));  // the page's own
  size_t opened = 0;
  for (const AddressCase& c : address_cases(folder_uri(adapter.resources_dir))) {
    SCOPED_TRACE(c.address);
    ASSERT_EQ(1, standin.control.inject_navigation(0, widen(c.address).c_str()));
    std::string line = std::string("navigation ") + c.address + " cancel " + (c.stays ? "0" : "1");
    ASSERT_TRUE(wait_log(line)) << log();
    std::vector<std::string> commands = external_commands();
    if (c.opens_outside) {
      ASSERT_EQ(++opened, commands.size());
      EXPECT_EQ(kOpen + c.address + "\"", commands.back());
    }
    EXPECT_EQ(opened, commands.size());
  }
  editor_destroy(editor);
}

TEST_F(EditorTest, NewWindowsNeverOpenInTheEditor) {
  Watchdog dog(60, "new windows");
  external_capture_start();
  Editor* editor = open();
  ASSERT_NE(nullptr, editor) << log();
  size_t opened = 0;
  for (const AddressCase& c : address_cases(folder_uri(adapter.resources_dir))) {
    SCOPED_TRACE(c.address);
    ASSERT_EQ(1, standin.control.inject_new_window(0, widen(c.address).c_str()));
    std::string line = std::string("new window ") + c.address + " handled " + (c.stays ? "0" : "1");
    ASSERT_TRUE(wait_log(line)) << log();
    if (c.opens_outside) ++opened;
    EXPECT_EQ(opened, external_commands().size());
  }
  editor_destroy(editor);
}

}  // namespace

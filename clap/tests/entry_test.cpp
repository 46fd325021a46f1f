// The folder the editor finds its Resources in: the folder of the path the first init gets,
// with either separator, kept over repeated inits and forgotten at the last deinit.
#include <gtest/gtest.h>

#include <string>

#include "clap/clap_plugin.h"

extern "C" const clap_plugin_entry clap_entry;

namespace {

TEST(ClapEntryFolder, FromThePathInitGets) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/usr/lib/clap/korvo-yawpa/korvo-yawpa.clap", "/usr/lib/clap/korvo-yawpa"},
      {"C:\\Program Files\\Common Files\\CLAP\\korvo-yawpa\\korvo-yawpa.clap",
       "C:\\Program Files\\Common Files\\CLAP\\korvo-yawpa"},
      {"Z:/home/josé/.clap/korvo-yawpa/korvo-yawpa.clap", "Z:/home/josé/.clap/korvo-yawpa"},
      {"korvo-yawpa.clap", ""},  // no folder given: none
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(clap_entry.init(c.path));
    EXPECT_EQ(std::string(c.folder), clap_plugin_folder()) << (c.path ? c.path : "(null)");
    clap_entry.deinit();
    EXPECT_EQ(std::string(), clap_plugin_folder());
  }
  // A path longer than any folder we keep gives none rather than a cut one.
  const std::string long_path = "/" + std::string(5000, 'a') + "/korvo-yawpa.clap";
  ASSERT_TRUE(clap_entry.init(long_path.c_str()));
  EXPECT_EQ(std::string(), clap_plugin_folder());
  clap_entry.deinit();
}

TEST(ClapEntryFolder, RepeatedInitsKeepTheFirstUntilTheLastDeinit) {
  ASSERT_TRUE(clap_entry.init("/first/korvo-yawpa.clap"));
  ASSERT_TRUE(clap_entry.init("/second/korvo-yawpa.clap"));
  EXPECT_EQ(std::string("/first"), clap_plugin_folder());
  clap_entry.deinit();
  EXPECT_EQ(std::string("/first"), clap_plugin_folder());
  clap_entry.deinit();
  EXPECT_EQ(std::string(), clap_plugin_folder());
  clap_entry.deinit();  // unbalanced: ignored
  ASSERT_TRUE(clap_entry.init("/third/korvo-yawpa.clap"));
  EXPECT_EQ(std::string("/third"), clap_plugin_folder());
  clap_entry.deinit();
}

}  // namespace

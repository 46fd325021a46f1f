// Loading the module the way hosts do, from a folder whose path is longer than the 260
// characters a first read of the module's own name has room for, and the entry points'
// counting on Linux. A copy of the module is used so that the shared one stays untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "host.h"

namespace {

namespace fs = std::filesystem;

// Removes what the test made: the copy, then each folder from the copy's up to root. On
// Windows through the long form of each path, which the ordinary one cannot reach beyond
// MAX_PATH (the C runtime's removal functions do not take it).
void remove_made(const fs::path& copy, const fs::path& root) {
#if defined(_WIN32)
  auto long_form = [](const fs::path& p) { return L"\\\\?\\" + fs::absolute(p).make_preferred().wstring(); };
  DeleteFileW(long_form(copy).c_str());
  for (fs::path folder = copy.parent_path(); folder.string().size() >= root.string().size();
       folder = folder.parent_path())
    RemoveDirectoryW(long_form(folder).c_str());
#else
  std::error_code ignored;
  fs::remove_all(root, ignored);
  (void)copy;
#endif
}

TEST(ModuleLoad, LoadsFromAPathLongerThan260Characters) {
  std::error_code error;
  const fs::path deep = fs::temp_directory_path() / "yawpa-vst3-long-path";
  const std::string segment(40, 'd');
  fs::path folder = deep;
  while (folder.string().size() < 300) folder /= segment;
  folder /= "korvo-yawpa.vst3/Contents";
  folder /= fs::path(host_module_path()).parent_path().filename();
  fs::create_directories(folder, error);
  ASSERT_FALSE(error) << error.message();
  const fs::path copy = folder / fs::path(host_module_path()).filename();
  fs::copy_file(host_module_path(), copy, fs::copy_options::overwrite_existing, error);
  ASSERT_FALSE(error) << error.message();
  ASSERT_GT(copy.string().size(), 300u);

  // Windows: DllMain refuses the load if it cannot read the whole path.
  HostModule m;
  ASSERT_TRUE(host_load(&m, copy.string().c_str())) << copy.string() << " " << host_last_error();
  EXPECT_EQ(2, m.factory->table->count_classes(m.factory));
#if !defined(_WIN32)
  // Entry and exit nest; an exit beyond the last entry is refused.
  auto entry = reinterpret_cast<bool (*)(void*)>(host_symbol(&m, "ModuleEntry"));
  EXPECT_TRUE(entry(m.library));
  EXPECT_TRUE(m.module_exit());
#endif
  host_unload(&m);
#if !defined(_WIN32)
  // host_unload ran the matching exit, so the count is back at zero (whether or not the
  // system unmapped the file): one entry, one exit, and a further exit is refused.
  ASSERT_TRUE(host_load(&m, copy.string().c_str()));
  EXPECT_TRUE(m.module_exit());
  EXPECT_FALSE(m.module_exit());
  m.module_exit = nullptr;
  host_unload(&m);
#endif
  remove_made(copy, deep);
  EXPECT_FALSE(fs::exists(deep));
}

}  // namespace

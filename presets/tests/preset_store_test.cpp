// The user preset store against folders of its own: the replies the page expects for every
// request, the name and id rules, hostile files in the folder, the atomic write and two
// writers at once. The user folder's rule is checked on each platform as it finds it.
#include "presets/preset_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <shlobj.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "dsp/params.h"
#include "presets/preset_request.h"
#include "presets/vstpreset.h"
#include "state/state_block.h"
#include "yawpa_settings.h"

namespace fs = std::filesystem;

namespace {

const uint32_t kClass[4] = {YAWPA_PROCESSOR_CID_WORDS};

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

// A folder of the test's own, removed afterwards; the store's folder is "presets" inside it,
// missing until the first save makes it.
class PresetStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    base_ = fs::temp_directory_path() / (std::string("yawpa-store-") + info->name());
    fs::remove_all(base_);
    fs::create_directories(base_);
    folder_ = base_ / "presets";
    PresetPath path{};
    const auto native = folder_.native();
    native.copy(path.text, native.size());
    path.length = native.size();
    preset_store_open(&store_, &path, "vst3");
  }
  void TearDown() override { fs::remove_all(base_); }

  std::string ask(const std::string& request) {
    char* reply = preset_store_answer(&store_, request.data(), request.size());
    if (reply == nullptr) return "(none)";
    std::string text = reply;
    std::free(reply);
    return text;
  }

  std::vector<std::string> files() {
    std::vector<std::string> names;
    if (!fs::exists(folder_)) return names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(utf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }

  void put_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / fs::path(std::u8string(name.begin(), name.end())), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                       std::streamsize(bytes.size()));
  }

  fs::path base_, folder_;
  PresetStore store_{};
};

// The values object of a save: every input but bypass at its default, with changes.
std::string values_json(const std::vector<std::pair<uint32_t, double>>& changes = {}) {
  std::string s = "{";
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    if (i == PARAM_BYPASS) continue;
    double v = param_range(i)->def;
    for (const auto& c : changes) {
      if (c.first == i) v = c.second;
    }
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", v);
    s += std::string(s.size() > 1 ? ", " : "") + "\"" + param_state_keys[i] + "\": " + number;
  }
  return s + "}";
}

std::string save(const std::string& name_json, bool overwrite, const std::string& values = values_json()) {
  return "save {\"name\": " + name_json + ", \"values\": " + values + ", \"overwrite\": " + (overwrite ? "true" : "false") +
         "}";
}

// A preset file as the store writes it, from values by index.
std::vector<uint8_t> preset_file(const float values[PARAM_INPUT_COUNT], const uint32_t class_words[4] = kClass) {
  size_t block_size = 0, size = 0;
  uint8_t* block = state_block_save("lv2", 0.0f, values, &block_size);
  uint8_t* file = vstpreset_write(class_words, block, block_size, nullptr, 0, &size);
  std::vector<uint8_t> bytes(file, file + size);
  std::free(file);
  std::free(block);
  return bytes;
}

std::vector<uint8_t> default_file() {
  float values[PARAM_INPUT_COUNT];
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) values[i] = float(param_range(i)->def);
  return preset_file(values);
}

TEST(PresetUserFolder, FollowsThePlatformsRule) {
#if defined(_WIN32)
  // The Documents folder as the older shell call reports it, beside the known-folder call the
  // store makes.
  wchar_t documents[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents), S_OK);
  PresetPath folder{};
  ASSERT_TRUE(preset_files_user_folder("Korvo.DIGITAL", "Yawpa", &folder));
  EXPECT_EQ(std::wstring(folder.text), std::wstring(documents) + L"\\VST3 Presets\\Korvo.DIGITAL\\Yawpa");
  EXPECT_EQ(folder.length, wcslen(folder.text));
#else
  const char* saved = getenv("HOME");
  const std::string home = saved ? saved : "";
  struct Case {
    const char* home;  // null: unset
    const char* folder;  // null: none
  } cases[] = {
      {"/home/ana", "/home/ana/.vst3/presets/Korvo.DIGITAL/Yawpa"},
      {"/home/ana//", "/home/ana/.vst3/presets/Korvo.DIGITAL/Yawpa"},
      {"/home/José", "/home/José/.vst3/presets/Korvo.DIGITAL/Yawpa"},
      {"/", "/.vst3/presets/Korvo.DIGITAL/Yawpa"},
      {"", nullptr},
      {"home/ana", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    if (c.home) setenv("HOME", c.home, 1);
    else unsetenv("HOME");
    PresetPath folder{};
    const bool found = preset_files_user_folder(PRESET_STORE_COMPANY, PRESET_STORE_PLUGIN, &folder);
    ASSERT_EQ(found, c.folder != nullptr) << (c.home ? c.home : "(unset)");
    if (found) {
      EXPECT_STREQ(folder.text, c.folder);
    }
  }
  // A HOME too long for a path is no folder rather than a cut one.
  setenv("HOME", ("/" + std::string(PRESET_PATH_CHARS, 'h')).c_str(), 1);
  PresetPath folder{};
  EXPECT_FALSE(preset_files_user_folder(PRESET_STORE_COMPANY, PRESET_STORE_PLUGIN, &folder));
  if (saved) setenv("HOME", home.c_str(), 1);
  else unsetenv("HOME");
#endif
}

TEST_F(PresetStoreTest, AnswersEachRequestAsThePageExpects) {
  const std::string moved = values_json({{PARAM_POSITION, 42.5}, {PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC_RATE, 7}});
  struct Step {
    std::string request, reply;
  } steps[] = {
      {"list", "list {\"presets\": []}"},  // no folder yet
      {save("\"Funk\"", false, moved), "saved {\"id\": \"Funk.vstpreset\", \"name\": \"Funk\"}"},
      {save("\"Funk\"", false), "error {\"request\": \"save\", \"reason\": \"exists\"}"},
      {save("\"Air\"", false), "saved {\"id\": \"Air.vstpreset\", \"name\": \"Air\"}"},
      {"rename {\"id\": \"Air.vstpreset\", \"name\": \"Funk\"}", "error {\"request\": \"rename\", \"reason\": \"exists\"}"},
      {"rename {\"id\": \"Air.vstpreset\", \"name\": \"Wind\"}", "renamed {\"id\": \"Wind.vstpreset\", \"name\": \"Wind\"}"},
      {"rename {\"id\": \"Wind.vstpreset\", \"name\": \"Wind\"}", "renamed {\"id\": \"Wind.vstpreset\", \"name\": \"Wind\"}"},
      {"delete {\"id\": \"Wind.vstpreset\"}", "deleted {\"id\": \"Wind.vstpreset\"}"},
      {"delete {\"id\": \"Wind.vstpreset\"}", "error {\"request\": \"delete\", \"reason\": \"not found\"}"},
      {"rename {\"id\": \"Air.vstpreset\", \"name\": \"X\"}", "error {\"request\": \"rename\", \"reason\": \"not found\"}"},
      {"rename {\"id\": \"Funk.vstpreset\", \"name\": \"a/b\"}", "error {\"request\": \"rename\", \"reason\": \"invalid name\"}"},
      {save("\"A: B?\"", false), "saved {\"id\": \"A_ B_.vstpreset\", \"name\": \"A_ B_\"}"},
      {save("\"\\u00e9t\\u00e9 \\ud83c\\udfb5\"", false),
       "saved {\"id\": \"\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5.vstpreset\", \"name\": \"\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5\"}"},
  };
  for (const Step& s : steps) EXPECT_EQ(ask(s.request), s.reply) << s.request;
  EXPECT_EQ(files(), (std::vector<std::string>{"A_ B_.vstpreset", "Funk.vstpreset", "\xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5.vstpreset"}));

  // The list: sorted by file name, each usable entry with every input but bypass by state key,
  // as the file holds them.
  const std::string list = ask("list");
  ASSERT_EQ(list.rfind("list {\"presets\": [{\"id\": \"A_ B_.vstpreset\", \"name\": \"A_ B_\", \"values\": {\"position\": 50, ", 0),
            0u)
      << list;
  const std::string funk = list.substr(list.find("{\"id\": \"Funk.vstpreset\""));
  EXPECT_NE(funk.find("\"position\": 42.5, "), std::string::npos) << funk;
  EXPECT_NE(funk.find("\"lfo_on\": 1, "), std::string::npos) << funk;
  EXPECT_NE(funk.find("\"lfo_sync_rate\": 7, "), std::string::npos) << funk;
  EXPECT_EQ(list.find("bypass"), std::string::npos);
  EXPECT_EQ(list.find('\n'), std::string::npos);

  // Overwriting replaces the values, and the list shows the new ones.
  EXPECT_EQ(ask(save("\"Funk\"", true)), "saved {\"id\": \"Funk.vstpreset\", \"name\": \"Funk\"}");
  const std::string again = ask("list");
  EXPECT_NE(again.substr(again.find("{\"id\": \"Funk.vstpreset\"")).find("\"position\": 50, "), std::string::npos);
}

TEST_F(PresetStoreTest, SavedFilesAreVst3PresetsOfThisPluginWithTheValuesAndBypassOff) {
  ASSERT_EQ(ask(save("\"Held\"", false, values_json({{PARAM_MIX, 12.25}, {PARAM_MID_ON, 1}}))),
            "saved {\"id\": \"Held.vstpreset\", \"name\": \"Held\"}");
  std::ifstream in(folder_ / "Held.vstpreset", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  VstPresetFile file{};
  ASSERT_EQ(vstpreset_read(bytes.data(), bytes.size(), kClass, &file), VSTPRESET_OK);
  float values[PARAM_INPUT_COUNT];
  ASSERT_EQ(state_block_accept(file.comp.data, file.comp.size, values), 0);
  EXPECT_EQ(values[PARAM_MIX], 12.25f);
  EXPECT_EQ(values[PARAM_MID_ON], 1.0f);
  EXPECT_EQ(values[PARAM_BYPASS], 0.0f);
  const std::string info(reinterpret_cast<const char*>(file.info.data), file.info.size);
  EXPECT_NE(info.find("Held"), std::string::npos) << info;
}

// One folder for every format's editor: a preset saved in one is listed, with its values, in
// every other, and its state block says which format saved it.
TEST_F(PresetStoreTest, EveryFormatListsThePresetsOfTheOthers) {
  const struct {
    const char* format;
    const char* name;
    double mix;
  } saves[] = {{"vst3", "From VST3", 11}, {"lv2", "From LV2", 22}, {"clap", "From CLAP", 33}};
  PresetPath path{};
  const auto native = folder_.native();
  native.copy(path.text, native.size());
  path.length = native.size();
  for (const auto& k : saves) {
    PresetStore store{};
    preset_store_open(&store, &path, k.format);
    const std::string request = save(std::string("\"") + k.name + "\"", false, values_json({{PARAM_MIX, k.mix}}));
    char* reply = preset_store_answer(&store, request.data(), request.size());
    ASSERT_NE(reply, nullptr) << k.format;
    EXPECT_EQ(std::string(reply).rfind("saved ", 0), 0u) << reply;
    std::free(reply);
  }
  for (const auto& lister : saves) {
    PresetStore store{};
    preset_store_open(&store, &path, lister.format);
    char* reply = preset_store_answer(&store, "list", 4);
    ASSERT_NE(reply, nullptr);
    const std::string list = reply;
    std::free(reply);
    EXPECT_EQ(list.find("unusable"), std::string::npos) << lister.format << ": " << list;
    for (const auto& k : saves) {
      const size_t at = list.find(std::string("{\"id\": \"") + k.name + ".vstpreset\"");
      ASSERT_NE(at, std::string::npos) << lister.format << " lists no " << k.name << ": " << list;
      char mix[32];
      std::snprintf(mix, sizeof mix, "\"mix\": %g", k.mix);
      EXPECT_NE(list.find(mix, at), std::string::npos) << lister.format << ", " << k.name << ": " << list;
    }
  }
  for (const auto& k : saves) {
    std::ifstream in(folder_ / (std::string(k.name) + ".vstpreset"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VstPresetFile file{};
    ASSERT_EQ(vstpreset_read(bytes.data(), bytes.size(), kClass, &file), VSTPRESET_OK) << k.name;
    state_archive a;
    ASSERT_EQ(state_archive_load(&a, file.comp.data, file.comp.size), 0) << k.name;
    uint64_t length = 0;
    const void* format = state_map_find(a.info, "format", 6, &length);
    EXPECT_EQ(format ? std::string(static_cast<const char*>(format), length) : "<missing>", k.format);
    state_archive_free(&a);
  }
}

TEST_F(PresetStoreTest, RefusesNamesThatAreNoFileOnSomePlatform) {
  struct Case {
    std::string name_json;
    std::string id;  // "" when refused
  } cases[] = {
      {"\"\"", ""},
      {"\" \"", ""},
      {"\" lead\"", ""},
      {"\"lead \"", ""},
      {"\"a/b\"", ""},
      {"\"a\\\\b\"", ""},
      {"\"..\"", ""},
      {"\".\"", ""},
      {"\"tab\\there\"", ""},
      {"\"bell\\u0007\"", ""},
      {"\"c1\\u0085\"", ""},
      {"\"line\\u2028\"", ""},
      {"\"CON\"", ""},
      {"\"nul.txt\"", ""},
      {"\"Com7\"", ""},
      {"\"lpt1 .x\"", ""},
      {"\"CONSOLE\"", "CONSOLE.vstpreset"},
      {"\"COM0\"", "COM0.vstpreset"},
      {"\"" + std::string(65, 'n') + "\"", ""},
      {"\"" + std::string(64, 'n') + "\"", std::string(64, 'n') + ".vstpreset"},
      // 32 notes are 64 UTF-16 units, as the page counts them; one more is too long.
      {"\"" + std::string(32 * 4, 'x') + "\"", ""},
      {"\"trailing.\"", "trailing..vstpreset"},
      {"\".hidden\"", ".hidden.vstpreset"},
      {"\"<a|b>*\\\"\"", "_a_b___.vstpreset"},
  };
  std::string notes;
  for (int i = 0; i < 32; ++i) notes += "\\ud83c\\udfb5";
  EXPECT_EQ(ask(save("\"" + notes + "\"", false)).rfind("saved ", 0), 0u) << "64 units";
  EXPECT_EQ(ask(save("\"" + notes + "x\"", false)), "error {\"request\": \"save\", \"reason\": \"invalid name\"}");
  for (const Case& c : cases) {
    const std::string reply = ask(save(c.name_json, false));
    if (c.id.empty()) {
      EXPECT_EQ(reply, "error {\"request\": \"save\", \"reason\": \"invalid name\"}") << c.name_json;
    } else {
      EXPECT_EQ(reply.rfind("saved {\"id\": \"" + c.id + "\"", 0), 0u) << c.name_json << " -> " << reply;
    }
  }
  // Nothing refused left a file, a folder or a temporary behind.
  for (const std::string& f : files()) EXPECT_EQ(f.rfind(".vstpreset") + 10, f.size()) << f;
}

TEST_F(PresetStoreTest, RefusesValuesThatAreNotEverySettingInRange) {
  const std::string all = values_json();
  const std::string invalid = "error {\"request\": \"save\", \"reason\": \"invalid values\"}";
  const std::string no_position = "{" + all.substr(all.find("\"mix\""));
  struct Case {
    std::string values, reply;
  } cases[] = {
      {no_position, invalid},
      {values_json({{PARAM_POSITION, 100.5}}), invalid},
      {values_json({{PARAM_MIX, -1}}), invalid},
      {values_json({{PARAM_POSITION, 1e300}}), invalid},
      {"{}", invalid},
      // bypass is no setting of a preset: given or not, it is ignored and stored off.
      {"{\"bypass\": 1, " + all.substr(1), "saved {\"id\": \"v.vstpreset\", \"name\": \"v\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(save("\"v\"", true, c.values)), c.reply) << c.values;
  // A toggle is stored as a restore conditions it: 0.7 is on.
  EXPECT_EQ(ask(save("\"t\"", true, values_json({{PARAM_ENV_ON, 0.7}, {PARAM_LFO_SYNC_RATE, 2.4}}))).rfind("saved", 0), 0u);
  const std::string list = ask("list");
  const std::string t = list.substr(list.find("{\"id\": \"t.vstpreset\""));
  EXPECT_NE(t.find("\"env_on\": 1,"), std::string::npos) << t;
  EXPECT_NE(t.find("\"lfo_sync_rate\": 2,"), std::string::npos) << t;
}

TEST_F(PresetStoreTest, MalformedRequestsGetAnErrorOrNothing) {
  const std::string invalid_save = "error {\"request\": \"save\", \"reason\": \"invalid request\"}";
  const std::string invalid_delete = "error {\"request\": \"delete\", \"reason\": \"invalid request\"}";
  struct Case {
    std::string request, reply;
  } cases[] = {
      {"", "(none)"},
      {"lists", "(none)"},
      {"LIST", "(none)"},
      {"list {}", "(none)"},  // a list with a body asks for nothing the page waits on
      {"frobnicate {\"id\": 1}", "(none)"},
      {"delete", invalid_delete},
      {"delete ", invalid_delete},
      {"delete {\"id\": \"a.vstpreset\"", invalid_delete},
      {"delete {\"id\": \"a.vstpreset\"} x", invalid_delete},
      {"delete {\"id\": 7}", invalid_delete},
      {"delete {\"id\": \"a.vstpreset\", \"id\": \"b.vstpreset\"}", invalid_delete},
      {"delete {\"id\": \"a.vstpreset\", \"name\": \"b\"}", invalid_delete},
      {"delete {\"id\": \"a\\u0000.vstpreset\"}", invalid_delete},
      {"delete {\"id\": \"a\\ud800.vstpreset\"}", invalid_delete},
      {"delete {\"id\": \"\xc0\xaf.vstpreset\"}", invalid_delete},  // an overlong "/"
      {"delete {\"id\": \"a\x01.vstpreset\"}", invalid_delete},      // a raw control character
      {"delete {\"id\": \"a\\q\"}", invalid_delete},
      {"delete {\"id\": \"" + std::string(PRESET_REQUEST_TEXT + 1, 'a') + "\"}", invalid_delete},
      {"save {\"name\": \"a\", \"values\": {}}", invalid_save},
      {"save {\"name\": \"a\", \"values\": {}, \"overwrite\": 1}", invalid_save},
      {"save {\"name\": \"a\", \"values\": [], \"overwrite\": true}", invalid_save},
      {"save {\"name\": \"a\", \"values\": {\"position\": NaN}, \"overwrite\": true}", invalid_save},
      {"save {\"name\": \"a\", \"values\": {\"position\": 01}, \"overwrite\": true}", invalid_save},
      {"save {\"name\": \"a\", \"values\": {\"position\": .5}, \"overwrite\": true}", invalid_save},
      {"save {\"name\": \"a\", \"values\": {\"position\": 1e999}, \"overwrite\": true}", invalid_save},
      {"save {\"name\": \"a\", \"values\": {\"volume\": 1}, \"overwrite\": true}", invalid_save},
      {"save {\"name\": \"a\", \"values\": {\"mix\": 1, \"mix\": 2}, \"overwrite\": true}", invalid_save},
      {"save {\"name\": \"a\", \"values\": {\"mix\": {\"x\": 1}}, \"overwrite\": true}", invalid_save},
      {"save " + std::string(PRESET_REQUEST_MAX, ' ') + "{}", invalid_save},
  };
  for (const Case& c : cases) EXPECT_EQ(ask(c.request), c.reply) << c.request.substr(0, 80);
  EXPECT_TRUE(files().empty());
}

// Files the store did not write, as a damaged download, another plug-in or a crafted file
// leave them: listed with their reason and without values, or not at all.
TEST_F(PresetStoreTest, HostileFilesAreListedAsUnusableOrNotAtAll) {
  const std::vector<uint8_t> good = default_file();
  const uint32_t other[4] = {kClass[0], kClass[1], kClass[2], kClass[3] ^ 1};
  float values[PARAM_INPUT_COUNT];
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) values[i] = float(param_range(i)->def);
  std::vector<uint8_t> newer = good, version0 = good, truncated = good, huge = good, not_ours = good;
  newer[4] = 2;
  version0[4] = 0;
  truncated.resize(good.size() - 3);
  huge.resize(VSTPRESET_MAX_FILE + 1);
  // A Comp chunk that is no state block of this plug-in.
  const std::string junk = "not a state block";
  size_t junk_size = 0;
  uint8_t* junk_file = vstpreset_write(kClass, junk.data(), junk.size(), nullptr, 0, &junk_size);
  not_ours.assign(junk_file, junk_file + junk_size);
  std::free(junk_file);
  values[PARAM_POSITION] = 1000.0f;  // out of range: clamped on the way out, as a restore does
  const std::vector<uint8_t> clamped = preset_file(values);

  struct Case {
    std::string id;
    std::vector<uint8_t> bytes;
    std::string entry;  // the entry's text after its name, "" for not listed
  } cases[] = {
      {"another.vstpreset", preset_file(values, other), ", \"unusable\": \"another plug-in's\"}"},
      {"empty.vstpreset", {}, ", \"unusable\": \"malformed\"}"},
      {"newer.vstpreset", newer, ", \"unusable\": \"newer format\"}"},
      {"version0.vstpreset", version0, ", \"unusable\": \"malformed\"}"},
      {"truncated.vstpreset", truncated, ", \"unusable\": \"malformed\"}"},
      {"huge.vstpreset", huge, ", \"unusable\": \"too large\"}"},
      {"junk.vstpreset", not_ours, ", \"unusable\": \"malformed\"}"},
      {"UPPER.VSTPRESET", good, ", \"values\": {\"position\": 50, "},
      {"clamped.vstpreset", clamped, ", \"values\": {\"position\": 100, "},
      {"readme.txt", good, ""},
      {"preset.vstpreset.bak", good, ""},
  };
  for (const Case& c : cases) put_file(c.id, c.bytes);
  fs::create_directories(folder_ / "folder.vstpreset");
  fs::create_directories(folder_ / "sub");
  put_file("sub/nested.vstpreset", good);
#if !defined(_WIN32)
  // Links are not followed, so a link out of the folder (or to a FIFO, which would block a
  // reader) is never read, and not listed.
  put_file("../outside.vstpreset", good);
  ASSERT_EQ(symlink((base_ / "outside.vstpreset").c_str(), (folder_ / "link.vstpreset").c_str()), 0);
  ASSERT_EQ(mkfifo((folder_ / "fifo.vstpreset").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (folder_ / "zero.vstpreset").c_str()), 0);
#endif
  const std::string list = ask("list");
  for (const Case& c : cases) {
    const std::string head = "{\"id\": \"" + c.id + "\", \"name\": \"" + c.id.substr(0, c.id.size() - 10) + "\"";
    const size_t at = list.find(head);
    if (c.entry.empty()) {
      EXPECT_EQ(list.find("\"" + c.id + "\""), std::string::npos) << c.id;
    } else {
      ASSERT_NE(at, std::string::npos) << c.id << "\n" << list;
      EXPECT_EQ(list.substr(at + head.size(), c.entry.size()), c.entry) << c.id;
    }
  }
  for (const char* absent : {"folder.vstpreset", "nested.vstpreset", "link.vstpreset", "fifo.vstpreset", "zero.vstpreset"})
    EXPECT_EQ(list.find(absent), std::string::npos) << absent;
  // Only the two usable files carry values.
  size_t with_values = 0;
  for (size_t at = list.find("\"values\""); at != std::string::npos; at = list.find("\"values\"", at + 1)) ++with_values;
  EXPECT_EQ(with_values, 2u) << list;
}

TEST_F(PresetStoreTest, IdsOnlyNamePresetFilesOfTheFolder) {
  put_file("../outside.vstpreset", default_file());
  put_file("keep.vstpreset", default_file());
  fs::create_directories(folder_ / "dir.vstpreset");
  fs::create_directories(folder_ / "sub");
  put_file("sub/inner.vstpreset", default_file());
  const std::string absolute = utf8(base_ / "outside.vstpreset");
  std::string escaped;
  for (char c : absolute) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  struct Case {
    std::string id, reason;
  } cases[] = {
      {"../outside.vstpreset", "invalid id"},
      {"..\\\\outside.vstpreset", "invalid id"},
      {escaped, "invalid id"},
      {"sub/inner.vstpreset", "invalid id"},
      {"C:outside.vstpreset", "invalid id"},
      {"keep", "invalid id"},
      {".vstpreset", "invalid id"},
      {"", "invalid id"},
      {"missing.vstpreset", "not found"},
      {"dir.vstpreset", "not found"},
#if !defined(_WIN32)
      {"link.vstpreset", "not found"},
#endif
  };
#if !defined(_WIN32)
  ASSERT_EQ(symlink((base_ / "outside.vstpreset").c_str(), (folder_ / "link.vstpreset").c_str()), 0);
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(ask("delete {\"id\": \"" + c.id + "\"}"), "error {\"request\": \"delete\", \"reason\": \"" + c.reason + "\"}")
        << c.id;
    EXPECT_EQ(ask("rename {\"id\": \"" + c.id + "\", \"name\": \"moved\"}"),
              "error {\"request\": \"rename\", \"reason\": \"" + c.reason + "\"}")
        << c.id;
  }
  EXPECT_TRUE(fs::exists(base_ / "outside.vstpreset"));
  EXPECT_TRUE(fs::exists(folder_ / "sub" / "inner.vstpreset"));
  EXPECT_TRUE(fs::is_directory(folder_ / "dir.vstpreset"));
  EXPECT_FALSE(fs::exists(folder_ / "moved.vstpreset"));
  EXPECT_EQ(ask("delete {\"id\": \"keep.vstpreset\"}"), "deleted {\"id\": \"keep.vstpreset\"}");
}

TEST_F(PresetStoreTest, AWriteThatStopsBeforeItsRenameLeavesTheOldFile) {
  ASSERT_EQ(ask(save("\"Old\"", false, values_json({{PARAM_MIX, 25}}))).rfind("saved", 0), 0u);
  const std::vector<std::string> before = files();
  ASSERT_EQ(before, std::vector<std::string>{"Old.vstpreset"}) << "a save leaves no temporary file";
  // What a crash between the two steps leaves: the new bytes written beside, never moved.
  const std::vector<uint8_t> replacement = default_file();
  PresetPath temp{};
  ASSERT_EQ(preset_files_write_temp(&store_.folder, replacement.data(), replacement.size(), &temp), PRESET_FILE_OK);
  EXPECT_EQ(files().size(), 2u);
  const std::string list = ask("list");
  EXPECT_NE(list.find("\"mix\": 25,"), std::string::npos) << "the old preset, whole: " << list;
  EXPECT_EQ(list.find(".tmp"), std::string::npos) << "the temporary is no preset";
  // The next save of the name still replaces it whole.
  ASSERT_EQ(ask(save("\"Old\"", true, values_json({{PARAM_MIX, 75}}))).rfind("saved", 0), 0u);
  EXPECT_NE(ask("list").find("\"mix\": 75,"), std::string::npos);
}

TEST_F(PresetStoreTest, TwoWritersAtOnceLoseNothing) {
  constexpr int kWriters = 4, kSaves = 25;
  // Distinct names: every one lands.
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int n = 0; n < kSaves; ++n) {
        char* reply = nullptr;
        const std::string r = save("\"w" + std::to_string(w) + "-" + std::to_string(n) + "\"", false);
        reply = preset_store_answer(&store_, r.data(), r.size());
        EXPECT_NE(reply, nullptr);
        if (reply) {
          EXPECT_EQ(std::string(reply).rfind("saved", 0), 0u) << reply;
        }
        std::free(reply);
      }
    });
  }
  for (std::thread& t : writers) t.join();
  const std::string list = ask("list");
  for (int w = 0; w < kWriters; ++w)
    for (int n = 0; n < kSaves; ++n)
      EXPECT_NE(list.find("\"w" + std::to_string(w) + "-" + std::to_string(n) + ".vstpreset\""), std::string::npos);
  EXPECT_EQ(files().size(), size_t(kWriters * kSaves)) << "no temporary file left";

  // One name from two writers with their own values, read meanwhile: always one whole file.
  std::atomic<bool> done{false};
  std::thread a([&] {
    for (int n = 0; n < 40; ++n) ask(save("\"same\"", true, values_json({{PARAM_MIX, 10}})));
  });
  std::thread b([&] {
    for (int n = 0; n < 40; ++n) ask(save("\"same\"", true, values_json({{PARAM_MIX, 90}})));
  });
  std::thread reader([&] {
    while (!done) {
      const std::string l = ask("list");
      const size_t at = l.find("{\"id\": \"same.vstpreset\"");
      if (at == std::string::npos) continue;  // not saved yet
      const std::string e = l.substr(at, l.find('}', l.find("\"values\"", at)) - at);
      EXPECT_EQ(e.find("unusable"), std::string::npos) << e;
      EXPECT_TRUE(e.find("\"mix\": 10,") != std::string::npos || e.find("\"mix\": 90,") != std::string::npos) << e;
    }
  });
  a.join();
  b.join();
  done = true;
  reader.join();
  EXPECT_EQ(files().size(), size_t(kWriters * kSaves + 1));
  // And the same new name at once without overwrite: one saves, the other hears "exists".
  std::string first, second;
  std::thread c([&] { first = ask(save("\"race\"", false)); });
  std::thread d([&] { second = ask(save("\"race\"", false)); });
  c.join();
  d.join();
  const std::string exists = "error {\"request\": \"save\", \"reason\": \"exists\"}";
  EXPECT_TRUE((first.rfind("saved", 0) == 0 && second == exists) || (second.rfind("saved", 0) == 0 && first == exists))
      << first << " / " << second;
}

}  // namespace

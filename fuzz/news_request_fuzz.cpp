// Fuzz target: a page's text as the news store receives it, against a store folder of the
// target's own (a temporary folder named by XDG_DATA_HOME, removed at exit). The input is
// the stored record, a NUL byte and the request; without a NUL byte it is the request alone
// on an empty store. Each input starts from a fresh store, so a crash reproduces from its
// input alone. Every outcome is held to what the page and the other editors rely on:
// - at most the four replies of init, each one of the store's reply forms;
// - a record in a reply is exactly a stored file's content;
// - nothing is ever created outside the store folder, whatever folder name the page sends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "news/news_store.h"

namespace fs = std::filesystem;

struct Editor {
  std::vector<std::string> sent;
};

void editor_send_text(Editor* editor, const char* text) { editor->sent.emplace_back(text); }

namespace {

fs::path g_home;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void remove_home() {
  std::error_code ec;
  fs::remove_all(g_home, ec);
}

bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::string content_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Whether the record of a reply is the content of one of the store's files.
bool is_stored(const std::string& record) {
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(g_home / "Korvo.DIGITAL")) {
    if (e.is_regular_file() && content_of(e.path()) == record) return true;
  }
  return false;
}

void check_reply(const std::string& reply) {
  static const char* const FORMS[] = {
      "kivoV1 initSid ",        "kivoV1 initNews ",
      "kivoV1 initLatest ",     "kivoV1 getNews ",
      "kivoV1 syncNewsConflict ", "kivoV1 syncLatestConflict ",
  };
  if (reply == "kivoV1 initDone ") return;
  for (const char* form : FORMS) {
    if (!starts_with(reply, form)) continue;
    const std::string record = reply.substr(std::strlen(form));
    require(record.empty() || is_stored(record));
    return;
  }
  require(false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/yawpa-news-fuzz-XXXXXX";
  require(mkdtemp(pattern) != nullptr);
  g_home = pattern;
  setenv("XDG_DATA_HOME", pattern, 1);
  setenv("HOME", pattern, 1);
  std::atexit(remove_home);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  std::error_code ec;
  fs::remove_all(g_home / "Korvo.DIGITAL", ec);
  std::string text = input;
  if (split != std::string::npos) {
    const std::string record = input.substr(0, split);
    for (const char* file : {"kivo-system", "kivo-news", "f/latest"})
      write(g_home / "Korvo.DIGITAL" / file, record);
    text = input.substr(split + 1);
  }
  Editor editor;
  news_store_handle_message(&editor, nullptr, text.c_str());  // up to a NUL, as a C string
  require(editor.sent.size() <= 4);
  for (const std::string& reply : editor.sent) check_reply(reply);
  for (const fs::directory_entry& e : fs::directory_iterator(g_home))
    require(e.path().filename() == "Korvo.DIGITAL");
  return 0;
}

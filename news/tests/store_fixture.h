// A store folder of the test's own. The data folder variable (APPDATA on Windows,
// XDG_DATA_HOME on POSIX, where HOME is pointed at a temporary folder too) names a new
// temporary folder for the fixture's life; the old values come back and the folder is removed
// afterwards. Nothing ever touches the user's real folders.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Sets (or, with nullopt, removes) an environment variable; the value is UTF-8.
void set_env(const char* name, const std::optional<std::string>& value);
std::optional<std::string> get_env(const char* name);

// The name of the variable that holds the store's data folder on this platform.
const char* data_home_variable();

// A path from UTF-8 text.
fs::path utf8_path(const std::string& text);

std::optional<std::string> read_file(const fs::path& path);  // nullopt when it cannot be read
void write_file(const fs::path& path, const std::string& content);  // creates its folders

// The regular files under a folder, by relative "/"-separated UTF-8 path, and every folder
// as its path followed by "/" with an empty content.
std::map<std::string, std::string> snapshot(const fs::path& folder);

class TempStore {
 public:
  TempStore();
  ~TempStore();
  TempStore(const TempStore&) = delete;
  TempStore& operator=(const TempStore&) = delete;

  const fs::path& home() const { return home_; }  // what the data folder variable names
  fs::path store() const { return home_ / "Korvo.DIGITAL"; }
  fs::path file(const std::string& relative) const { return store() / utf8_path(relative); }

 private:
  fs::path home_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// Sends one request to the store from a fresh editor; returns what it sent back.
std::vector<std::string> request(const std::string& text);

/*
 * Gives a test a data folder of its own and runs requests against the store there. TempStore
 * points the platform's data folder variable at a fresh temporary folder and puts the old values
 * back when it ends, so it must outlive the requests and any child process that inherits the
 * variable. The environment belongs to the whole process, so stores that overlap must end in
 * reverse order.
 */
#include "store_fixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "fake_editor.h"
#include "news/news_store.h"

namespace {

std::atomic<int> g_folder_counter{0};

#if defined(_WIN32)
// The first call only measures, the second converts. Passing the length keeps a terminator out of
// the count.
std::wstring wide(const std::string& text) {
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
  return w;
}

std::string narrow(const std::wstring& text) {
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), s.data(), n,
                      nullptr, nullptr);
  return s;
}
#endif

int process_id() {
#if defined(_WIN32)
  return static_cast<int>(GetCurrentProcessId());
#else
  return static_cast<int>(getpid());
#endif
}

// Removes a folder tree; on Windows through the long-path prefix, since tests make paths
// longer than the plain functions take.
void remove_tree(const fs::path& folder) {
  // Errors are dropped: the folder may not exist yet, and a failed removal must not throw out of
  // TempStore's destructor.
  std::error_code ec;
#if defined(_WIN32)
  fs::remove_all(fs::path(L"\\\\?\\" + folder.wstring()), ec);
#else
  fs::remove_all(folder, ec);
#endif
}

}  // namespace

// nullopt removes the variable, which is not the same as setting it to an empty text.
void set_env(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
  SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
#else
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
#endif
}

std::optional<std::string> get_env(const char* name) {
#if defined(_WIN32)
  std::wstring n = wide(name);
  DWORD size = GetEnvironmentVariableW(n.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  DWORD got = GetEnvironmentVariableW(n.c_str(), value.data(), size);
  // The first call's size counts the terminator, the second's does not: for "ab" they are 3 and 2,
  // so this cuts the stray zero.
  value.resize(got);
  return narrow(value);
#else
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
#endif
}

const char* data_home_variable() {
#if defined(_WIN32)
  return "APPDATA";
#else
  return "XDG_DATA_HOME";
#endif
}

fs::path utf8_path(const std::string& text) {
  // The char8_t string marks the bytes as UTF-8; on Windows a plain string would be read in the
  // system's code page.
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Linux lets a folder be opened for reading, so an open stream does not prove that this is a
  // file.
  if (!in || fs::is_directory(path)) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes on return, so a request made afterwards finds the whole content.
void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
    // The generic form has "/" on Windows too, so expected paths need only one spelling.
    std::u8string rel = e.path().lexically_relative(folder).generic_u8string();
    std::string name(rel.begin(), rel.end());
    if (e.is_directory()) {
      files[name + "/"] = "";
    } else {
      files[name] = read_file(e.path()).value_or("<unreadable>");
    }
  }
  return files;
}

TempStore::TempStore() {
  // Process ids come back (quickly, under Wine): the clock keeps names of earlier runs apart.
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  home_ = fs::temp_directory_path() / ("yawpa-news-" + std::to_string(process_id()) + "-" +
                                       std::to_string(ticks) + "-" + std::to_string(g_folder_counter++));
  remove_tree(home_);
  fs::create_directories(home_);
  // Must come before the first set_env, or the destructor would restore the test's own values.
  for (const char* name : {"APPDATA", "XDG_DATA_HOME", "HOME"}) saved_.emplace_back(name, get_env(name));
  std::u8string h = home_.u8string();
  set_env(data_home_variable(), std::string(h.begin(), h.end()));
#if !defined(_WIN32)
  // Lies inside the temporary folder, so anything the store put under HOME would show in a
  // snapshot of that folder.
  set_env("HOME", (home_ / "home").string());
#endif
}

TempStore::~TempStore() {
  for (const auto& [name, value] : saved_) set_env(name, value);
  remove_tree(home_);
}

// A new Editor each time, so the result holds this request's replies alone.
std::vector<std::string> request(const std::string& text) {
  Editor editor;
  news_store_handle_message(&editor, nullptr, text.c_str());
  return editor.sent;
}

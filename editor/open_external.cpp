// Addresses that leave the editor (Windows). The page shows texts that come from outside
// (the news panel), so only web addresses may reach the system's handler: other schemes can
// start programs of their own. File addresses stay inside the page's folder.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "editor/editor_internal.h"

namespace {

constexpr wchar_t COMMAND_HEAD[] = L"rundll32 url.dll,FileProtocolHandler \"";

void run_and_wait(wchar_t* command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return;
  editor_wait_serving_sent(process.hProcess);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

ExternalCommandRunner command_runner = run_and_wait;

wchar_t ascii_lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

// "http:" or "https:", any letter case.
bool is_web_address(const wchar_t* address) {
  static const wchar_t* const schemes[] = {L"http:", L"https:"};
  for (const wchar_t* scheme : schemes) {
    size_t i = 0;
    while (scheme[i] != L'\0' && ascii_lower(address[i]) == scheme[i]) ++i;
    if (scheme[i] == L'\0') return true;
  }
  return false;
}

int hex_value(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The path part of a "file:" address as a Windows path: percent escapes decoded as UTF-8,
// query and fragment dropped, '/' turned into '\'; "file:///C:/x" gives "C:\x" and
// "file://host/share/x" gives "\\host\share\x". Null when it does not decode. Caller frees.
wchar_t* path_of_file_uri(const wchar_t* uri) {
  if (wcsncmp(uri, L"file://", 7) != 0) return nullptr;
  const wchar_t* p = uri + 7;
  bool local = *p == L'/';
  if (local) ++p;
  size_t length = wcscspn(p, L"?#");
  // Decoded bytes never outnumber the characters, each at most 3 UTF-8 bytes.
  char* bytes = static_cast<char*>(malloc(length * 3 + 3));
  if (bytes == nullptr) return nullptr;
  size_t n = 0;
  if (!local) {
    bytes[n++] = '\\';
    bytes[n++] = '\\';
  }
  bool ok = true;
  for (size_t i = 0; i < length && ok; ++i) {
    wchar_t c = p[i];
    if (c == L'%') {
      int high = i + 2 < length ? hex_value(p[i + 1]) : -1;
      int low = high >= 0 ? hex_value(p[i + 2]) : -1;
      ok = high >= 0 && low >= 0 && (high | low) != 0;
      bytes[n++] = char(high * 16 + low);
      i += 2;
    } else if (c < 0x80) {
      bytes[n++] = c == L'/' ? '\\' : char(c);
    } else {
      int written = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, &c, 1, bytes + n, 3, nullptr, nullptr);
      ok = written > 0;
      n += size_t(written > 0 ? written : 0);
    }
  }
  bytes[n] = '\0';
  wchar_t* path = nullptr;
  int units = ok ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, -1, nullptr, 0) : 0;
  if (units > 0) path = static_cast<wchar_t*>(malloc(size_t(units) * sizeof(wchar_t)));
  if (path != nullptr) {
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, -1, path, units);
    for (wchar_t* c = path; *c != L'\0'; ++c)
      if (*c == L'/') *c = L'\\';
  }
  free(bytes);
  return path;
}

// A "." or ".." segment anywhere could climb out of the folder after the comparison.
bool has_dot_segment(const wchar_t* path) {
  for (const wchar_t* segment = path; *segment != L'\0';) {
    size_t length = wcscspn(segment, L"\\");
    if ((length == 1 && segment[0] == L'.') || (length == 2 && segment[0] == L'.' && segment[1] == L'.')) return true;
    segment += length;
    if (*segment == L'\\') ++segment;
  }
  return false;
}

bool same_folder_name(const wchar_t* a, const wchar_t* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    wchar_t x = a[i] == L'/' ? L'\\' : a[i];
    wchar_t y = b[i] == L'/' ? L'\\' : b[i];
    if (x != y && CompareStringOrdinal(&x, 1, &y, 1, TRUE) != CSTR_EQUAL) return false;
  }
  return true;
}

}  // namespace

void open_external_set_runner(ExternalCommandRunner runner) { command_runner = runner != nullptr ? runner : run_and_wait; }

bool file_uri_in_folder(const wchar_t* uri, const wchar_t* folder) {
  if (uri == nullptr || folder == nullptr) return false;
  wchar_t* path = path_of_file_uri(uri);
  if (path == nullptr) return false;
  size_t folder_length = wcslen(folder);
  bool inside = folder_length > 0 && wcslen(path) > folder_length + 1 && path[folder_length] == L'\\' &&
                same_folder_name(path, folder, folder_length) && !has_dot_segment(path + folder_length);
  free(path);
  return inside;
}

void open_external(const wchar_t* address) {
  if (address == nullptr || !is_web_address(address) || wcschr(address, L'"') != nullptr) return;
  const size_t head = wcslen(COMMAND_HEAD);
  size_t length = wcslen(address);
  wchar_t* command_line = static_cast<wchar_t*>(malloc((head + length + 2) * sizeof(wchar_t)));
  if (command_line == nullptr) return;
  memcpy(command_line, COMMAND_HEAD, head * sizeof(wchar_t));
  memcpy(command_line + head, address, length * sizeof(wchar_t));
  command_line[head + length] = L'"';
  command_line[head + length + 1] = L'\0';
  command_runner(command_line);
  free(command_line);
}

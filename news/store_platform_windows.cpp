// The store's file layer on Windows: the C runtime's wide file streams, in binary mode (records
// are stored and read back byte for byte, line feeds included) and not inherited by child
// processes ("N"); LockFileEx over the whole range; APPDATA; CreateDirectoryW.
#include "news/store_platform.h"

#include <cerrno>
#include <cstdio>

#include <io.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace {

constexpr size_t FILE_PATH_LIMIT = MAX_PATH - 1;         // characters, terminator excluded
constexpr size_t FOLDER_PATH_LIMIT = MAX_PATH - 12 - 1;  // CreateDirectoryW keeps 12 for 8.3 names
constexpr size_t LONG_PATH_LIMIT = 32767 - 1;
constexpr DWORD WHOLE_RANGE = 0xFFFFFFFF;  // low and high 32 bits of the locked length

bool is_slash(wchar_t c) { return c == L'\\' || c == L'/'; }

bool is_drive(const wchar_t* p) {
  return ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) && p[1] == L':';
}

// "\\?\" or "\\.\".
bool has_long_prefix(const wchar_t* p) {
  return p[0] == L'\\' && p[1] == L'\\' && (p[2] == L'?' || p[2] == L'.') && p[3] == L'\\';
}

size_t skip_name(const wchar_t* p, size_t i) {
  while (p[i] && !is_slash(p[i])) ++i;
  return i;
}

// From i, the end of "server\share".
size_t skip_server_and_share(const wchar_t* p, size_t i) {
  i = skip_name(p, i);
  return p[i] ? skip_name(p, i + 1) : i;
}

bool starts_with_unc(const wchar_t* p) {
  return (p[0] == L'U' || p[0] == L'u') && (p[1] == L'N' || p[1] == L'n') &&
         (p[2] == L'C' || p[2] == L'c') && p[3] == L'\\';
}

HANDLE os_handle(StoreFile* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file->stream)));
}

}  // namespace

size_t store_platform_data_home(wchar_t* buffer, size_t capacity) {
  wchar_t probe[1];
  if (capacity == 0) {
    buffer = probe;
    capacity = 1;
  }
  DWORD limit = capacity > MAXDWORD ? MAXDWORD : static_cast<DWORD>(capacity);
  DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, limit);
  if (n == 0) return 0;          // unset, or empty
  return n >= limit ? n - 1 : n;  // too small a buffer: n counted the terminator too
}

bool store_platform_is_separator(wchar_t c) { return is_slash(c); }

size_t store_platform_root_length(const wchar_t* p) {
  if (has_long_prefix(p)) {
    if (starts_with_unc(p + 4)) return skip_server_and_share(p, 8);
    return is_drive(p + 4) ? 6 : 4;
  }
  if (p[0] == L'\\' && p[1] == L'\\') return skip_server_and_share(p, 2);
  return is_drive(p) ? 2 : 0;
}

bool store_platform_path_fits(const wchar_t* path, size_t length, bool is_folder) {
  if (has_long_prefix(path)) return length <= LONG_PATH_LIMIT;
  return length <= (is_folder ? FOLDER_PATH_LIMIT : FILE_PATH_LIMIT);
}

int store_platform_make_dir(const wchar_t* path) {
  return CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS ? 0 : -1;
}

StoreOpenResult store_file_open(StoreFile* file, const wchar_t* path, StoreOpenMode mode) {
  errno = 0;
  FILE* stream = _wfopen(path, mode == STORE_OPEN_READ ? L"rbN" : L"a+bN");
  if (!stream) return errno == ENOENT ? STORE_MISSING : STORE_FAILED;
  file->stream = stream;
  return STORE_OPENED;
}

void store_file_close(StoreFile* file) { std::fclose(file->stream); }

int store_file_lock(StoreFile* file) {
  HANDLE h = os_handle(file);
  if (h == INVALID_HANDLE_VALUE) return -1;
  OVERLAPPED whole_file = {};
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, WHOLE_RANGE, WHOLE_RANGE, &whole_file) ? 0 : -1;
}

void store_file_unlock(StoreFile* file) {
  OVERLAPPED whole_file = {};
  UnlockFileEx(os_handle(file), 0, WHOLE_RANGE, WHOLE_RANGE, &whole_file);
}

int64_t store_file_size(StoreFile* file) {
  if (_fseeki64(file->stream, 0, SEEK_END) != 0) return -1;
  int64_t size = _ftelli64(file->stream);
  return _fseeki64(file->stream, 0, SEEK_SET) == 0 ? size : -1;
}

int64_t store_file_read(StoreFile* file, void* buffer, size_t size) {
  if (_fseeki64(file->stream, 0, SEEK_SET) != 0) return -1;
  size_t n = std::fread(buffer, 1, size, file->stream);
  return n < size && std::ferror(file->stream) ? -1 : static_cast<int64_t>(n);
}

int store_file_replace(StoreFile* file, const void* bytes, size_t size) {
  // The seek ends any read before the write, as an update stream requires, and drops what
  // the stream had buffered of the old content.
  if (_fseeki64(file->stream, 0, SEEK_SET) != 0) return -1;
  if (_chsize(_fileno(file->stream), 0) != 0) return -1;
  // Opened for appending, so the write lands at the start of the now empty file.
  if (std::fwrite(bytes, 1, size, file->stream) != size) return -1;
  return std::fflush(file->stream) == 0 ? 0 : -1;
}

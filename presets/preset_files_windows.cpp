// The preset store's file layer on Windows: the Documents known folder, wide paths below
// MAX_PATH, FindFirstFileW for the folder, CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT so
// that a link is looked at rather than followed, FlushFileBuffers before the rename, and
// MoveFileExW (MOVEFILE_REPLACE_EXISTING when asked, MOVEFILE_WRITE_THROUGH always).
#include "presets/preset_files.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace {

constexpr size_t FILE_PATH_LIMIT = MAX_PATH - 1;  // characters, terminator excluded

bool append(PresetPath* path, const wchar_t* text, size_t length) {
  if (length > FILE_PATH_LIMIT - path->length || length >= PRESET_PATH_CHARS - path->length) return false;
  memcpy(path->text + path->length, text, length * sizeof(wchar_t));
  path->length += length;
  path->text[path->length] = L'\0';
  return true;
}

bool append_utf8(PresetPath* path, const char* text, size_t length) {
  if (length == 0) return true;
  if (length > 0x7FFFFFFF) return false;
  wchar_t wide[PRESET_PATH_CHARS];
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, int(length), wide, int(PRESET_PATH_CHARS));
  if (n <= 0) return false;
  for (int i = 0; i < n; ++i) {
    if (wide[i] == 0) return false;
  }
  return append(path, wide, size_t(n));
}

bool is_reparse(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

std::atomic<uint32_t> temp_counter{0};

}  // namespace

bool preset_files_user_folder(const char* company, const char* plugin, PresetPath* out) {
  wchar_t* documents = nullptr;
  // KF_FLAG_DEFAULT: the folder as the user has it (moved or redirected), not created here.
  if (FAILED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents)) || documents == nullptr) {
    CoTaskMemFree(documents);
    return false;
  }
  out->length = 0;
  out->text[0] = L'\0';
  size_t length = wcslen(documents);
  while (length > 0 && (documents[length - 1] == L'\\' || documents[length - 1] == L'/')) --length;
  const bool ok = length > 0 && append(out, documents, length) && append(out, L"\\VST3 Presets\\", 14) &&
                  append_utf8(out, company, strlen(company)) && append(out, L"\\", 1) &&
                  append_utf8(out, plugin, strlen(plugin));
  CoTaskMemFree(documents);
  return ok;
}

bool preset_files_join(const PresetPath* folder, const char* name, size_t length, PresetPath* out) {
  *out = *folder;
  return append(out, L"\\", 1) && append_utf8(out, name, length);
}

bool preset_files_make_folder(const PresetPath* folder) {
  PresetPath walk = *folder;
  // The root (a drive, "\\server\share") is never created: the walk starts after it.
  size_t start = 0;
  const wchar_t* p = folder->text;
  if (p[0] == L'\\' && p[1] == L'\\') {
    size_t slashes = 0;
    for (start = 2; p[start] && slashes < 2; ++start) slashes += p[start] == L'\\';
  } else if (p[0] && p[1] == L':') {
    start = 3;
  }
  for (size_t i = start; i <= folder->length; ++i) {
    if (i < folder->length && p[i] != L'\\' && p[i] != L'/') continue;
    walk.text[i] = L'\0';
    if (!CreateDirectoryW(walk.text, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    walk.text[i] = p[i];
  }
  const DWORD attributes = GetFileAttributesW(folder->text);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool preset_files_list(const PresetPath* folder, PresetEntryFn found, void* user_data) {
  PresetPath pattern = *folder;
  if (!append(&pattern, L"\\*", 2)) return false;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.text, &data);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;  // an empty folder
  do {
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) continue;
    if (is_reparse(data.dwFileAttributes)) continue;
    char name[4 * MAX_PATH];
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, data.cFileName, -1, name, int(sizeof name),
                                      nullptr, nullptr);
    if (n > 1) found(user_data, name, size_t(n - 1));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return true;
}

PresetFileResult preset_files_kind(const PresetPath* path) {
  const DWORD attributes = GetFileAttributesW(path->text);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PRESET_FILE_MISSING : PRESET_FILE_FAILED;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE) || is_reparse(attributes))
    return PRESET_FILE_NOT_REGULAR;
  return PRESET_FILE_OK;
}

PresetFileResult preset_files_read(const PresetPath* path, uint8_t* buffer, size_t cap, size_t* size) {
  const PresetFileResult kind = preset_files_kind(path);
  if (kind != PRESET_FILE_OK) return kind;
  HANDLE file = CreateFileW(path->text, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PRESET_FILE_MISSING : PRESET_FILE_FAILED;
  }
  PresetFileResult result = PRESET_FILE_OK;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info)) result = PRESET_FILE_FAILED;
  else if (is_reparse(info.dwFileAttributes) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    result = PRESET_FILE_NOT_REGULAR;
  else if (info.nFileSizeHigh != 0 || info.nFileSizeLow > cap) result = PRESET_FILE_TOO_LARGE;
  size_t done = 0;
  while (result == PRESET_FILE_OK) {
    uint8_t spare;
    const bool at_cap = done == cap;
    const DWORD ask = at_cap ? 1 : DWORD(cap - done > 0x10000000 ? 0x10000000 : cap - done);
    DWORD got = 0;
    if (!ReadFile(file, at_cap ? &spare : buffer + done, ask, &got, nullptr)) result = PRESET_FILE_FAILED;
    else if (got == 0) break;
    else if (at_cap) result = PRESET_FILE_TOO_LARGE;
    else done += got;
  }
  CloseHandle(file);
  if (result == PRESET_FILE_OK) *size = done;
  return result;
}

PresetFileResult preset_files_write_temp(const PresetPath* folder, const void* bytes, size_t size, PresetPath* temp) {
  // A dot first and no ".vstpreset" at the end: no lister takes it for a preset. Process,
  // counter and clock make the name unique; CREATE_NEW makes sure.
  if (size > 0x7FFFFFFF) return PRESET_FILE_FAILED;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char name[96];
    const int n = snprintf(name, sizeof name, ".yawpa-%lu-%u-%llx.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                           temp_counter.fetch_add(1) + 1, static_cast<unsigned long long>(GetTickCount64()));
    if (n <= 0 || size_t(n) >= sizeof name || !preset_files_join(folder, name, size_t(n), temp)) return PRESET_FILE_FAILED;
    HANDLE file = CreateFileW(temp->text, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    if (file == INVALID_HANDLE_VALUE) return PRESET_FILE_FAILED;
    DWORD written = 0;
    const bool ok = (size == 0 || (WriteFile(file, bytes, DWORD(size), &written, nullptr) && written == size)) &&
                    FlushFileBuffers(file);
    if (!CloseHandle(file) || !ok) {
      DeleteFileW(temp->text);
      return PRESET_FILE_FAILED;
    }
    return PRESET_FILE_OK;
  }
  return PRESET_FILE_FAILED;
}

PresetFileResult preset_files_move(const PresetPath* from, const PresetPath* to, bool replace) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  DWORD error = 0;
  // A target that another editor is replacing or reading at this instant (without sharing
  // deletion) refuses the move for a moment: a few short tries ride that out.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (MoveFileExW(from->text, to->text, flags)) return PRESET_FILE_OK;
    error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
    Sleep(2);
  }
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return PRESET_FILE_EXISTS;
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PRESET_FILE_MISSING : PRESET_FILE_FAILED;
}

PresetFileResult preset_files_remove(const PresetPath* path) {
  if (DeleteFileW(path->text)) return PRESET_FILE_OK;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PRESET_FILE_MISSING : PRESET_FILE_FAILED;
}

bool preset_files_same_name(const char* a, size_t a_length, const char* b, size_t b_length) {
  PresetPath wa{}, wb{};
  if (!append_utf8(&wa, a, a_length) || !append_utf8(&wb, b, b_length)) return false;
  return CompareStringOrdinal(wa.text, int(wa.length), wb.text, int(wb.length), TRUE) == CSTR_EQUAL;
}

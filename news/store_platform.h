// The little the news store needs from the operating system, behind one small interface with a
// Windows side (store_platform_windows.cpp: the C runtime's wide file streams in binary mode,
// LockFileEx over the whole range, APPDATA, CreateDirectoryW) and a POSIX side
// (store_platform_posix.cpp: descriptors, flock, the XDG data folder, mkdir). Everything above
// it, from paths to the compare-and-replace, is one code path on both targets.
//
// Locks are exclusive and cover the whole file. They exclude every other open of the file, in
// this process (another editor thread) as well as in any other, so one lock hold is one atomic
// step of the protocol. On POSIX they are flock locks: they belong to the open file, not to the
// process as fcntl's record locks do, which would let two threads of one host both "hold" one.
//
// Every function runs on the calling (editor) thread and may block on the file system; the
// lock waits for as long as another editor holds the file. [editor thread]
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <cstdio>
typedef wchar_t StoreChar;  // paths are UTF-16, as the wide file functions take them
#else
typedef char StoreChar;     // paths are bytes; the store's own components are UTF-8
#endif

// The separator the store puts between path components.
#if defined(_WIN32)
inline constexpr StoreChar STORE_SEPARATOR = L'\\';
#else
inline constexpr StoreChar STORE_SEPARATOR = '/';
#endif

// An open store file.
struct StoreFile {
#if defined(_WIN32)
  FILE* stream;  // binary C runtime stream
#else
  int fd;        // descriptor of a regular file
#endif
};

enum StoreOpenMode {
  STORE_OPEN_READ,    // an existing file, for reading
  STORE_OPEN_UPDATE,  // read and append, created when missing, never cut at the open
};

enum StoreOpenResult {
  STORE_OPENED,
  STORE_MISSING,  // no such file (or no such folder on the way to it)
  STORE_FAILED,   // any other failure, a folder or device in the file's place included
};

// The folder the store folder lives in: APPDATA on Windows (empty counts as unset);
// $XDG_DATA_HOME, or $HOME followed by "/.local/share", on POSIX (a relative or empty value
// counts as unset, as the XDG convention says). Returns its length in characters, 0 when there
// is none; the folder and a terminator are written to buffer only when capacity exceeds that
// length. [any thread]
size_t store_platform_data_home(StoreChar* buffer, size_t capacity);

// Whether c separates path components (Windows takes both slashes).
bool store_platform_is_separator(StoreChar c);

// Length of the root of an absolute path, which the folder walk must not try to create: a
// drive ("C:"), a share ("\\server\share"), a long-path prefix ("\\?\" or "\\.\") with its
// drive or "UNC\server\share" on Windows; 0 on POSIX, where the walk skips the leading "/".
size_t store_platform_root_length(const StoreChar* path);

// Whether a path of that length (characters, no terminator) can be used as a folder or file
// path. Windows without the long-path prefix takes file paths up to 259 characters and folder
// paths up to 247 (CreateDirectoryW's limit); POSIX leaves the limits to the system.
bool store_platform_path_fits(const StoreChar* path, size_t length, bool is_folder);

// Creates one folder; 0 when it was created or already exists, -1 otherwise.
int store_platform_make_dir(const StoreChar* path);

StoreOpenResult store_file_open(StoreFile* file, const StoreChar* path, StoreOpenMode mode);
void store_file_close(StoreFile* file);

// Waits for the exclusive whole-file lock; 0, or -1 when it cannot be had.
int store_file_lock(StoreFile* file);
void store_file_unlock(StoreFile* file);

// Size of the file in bytes, -1 on failure.
int64_t store_file_size(StoreFile* file);

// Reads up to size bytes from the start of the file; the number read (fewer at the end of the
// file), or -1 on failure.
int64_t store_file_read(StoreFile* file, void* buffer, size_t size);

// Cuts the file to length 0 and writes size bytes as its whole content, flushed. Call only
// while holding the lock. 0, or -1 when a step failed.
int store_file_replace(StoreFile* file, const void* bytes, size_t size);

// The little the preset store needs from the operating system, one file per platform
// (preset_files_posix.cpp, preset_files_windows.cpp): the user's preset folder, the folder's
// entries, a capped read, and the atomic write (a temporary file beside the preset, flushed,
// then renamed over it). Everything above, from names to replies, is one code path.
//
// Paths are fixed buffers: a preset folder path beyond PRESET_PATH_CHARS is refused rather
// than allocated. Names cross this interface as UTF-8; on Windows they are UTF-16 below it.
// Every function may block on the file system. [editor thread, or any non-audio thread]
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
typedef wchar_t PresetChar;
#else
typedef char PresetChar;
#endif

// Room for a path and its terminator, in platform characters. Windows paths stay below
// MAX_PATH (260) without the long-path prefix; the check is made where a path is built.
constexpr size_t PRESET_PATH_CHARS = 1024;

struct PresetPath {
  PresetChar text[PRESET_PATH_CHARS];
  size_t length;  // characters before the terminator
};

enum PresetFileResult {
  PRESET_FILE_OK = 0,
  PRESET_FILE_MISSING,      // no such entry
  PRESET_FILE_NOT_REGULAR,  // a folder, a link, a device or anything but a plain file
  PRESET_FILE_TOO_LARGE,    // more bytes than the caller's cap: not read
  PRESET_FILE_EXISTS,       // the target of a rename that may not replace is taken
  PRESET_FILE_FAILED,       // any other failure
};

// The user's preset folder for this plug-in, whether or not it exists yet: on Windows the
// Documents known folder and "VST3 Presets\<company>\<plug-in>"; elsewhere
// "$HOME/.vst3/presets/<company>/<plug-in>" (an unset, empty or relative HOME gives none).
// company and plugin are UTF-8 folder names. False when there is none or it does not fit.
bool preset_files_user_folder(const char* company, const char* plugin, PresetPath* out);

// folder + separator + name (UTF-8, one path component). False when the name is not valid
// UTF-8 or the path does not fit (on Windows: MAX_PATH).
bool preset_files_join(const PresetPath* folder, const char* name, size_t length, PresetPath* out);

// Creates the folder and those on the way to it; true when it exists afterwards.
bool preset_files_make_folder(const PresetPath* folder);

// Calls found once per entry of the folder that is a regular file (links are not followed,
// and so not reported), with its name in UTF-8; names that are not valid UTF-8 (possible on
// POSIX) or that have no UTF-8 form (lone surrogates on Windows) are skipped. False when the
// folder cannot be read (a missing folder included).
typedef void (*PresetEntryFn)(void* user_data, const char* name, size_t length);
bool preset_files_list(const PresetPath* folder, PresetEntryFn found, void* user_data);

// Reads a regular file of at most cap bytes into buffer, which holds cap bytes; a larger one is
// refused from its size without reading it (and again if it grew past cap while read). Links
// are not followed, and a FIFO or device in a preset's place is never opened for reading.
PresetFileResult preset_files_read(const PresetPath* path, uint8_t* buffer, size_t cap, size_t* size);

// Whether path names a regular file (not a link): PRESET_FILE_OK, MISSING or NOT_REGULAR.
PresetFileResult preset_files_kind(const PresetPath* path);

// Writes bytes to a new file of a unique name in folder (a name no lister takes for a preset),
// flushed to the disk before it returns; *temp gets its path. On failure nothing is left.
PresetFileResult preset_files_write_temp(const PresetPath* folder, const void* bytes, size_t size,
                                         PresetPath* temp);

// Moves from to to in one step, so that a reader sees the old file or the new one, never a
// part. replace false refuses a taken target (PRESET_FILE_EXISTS) without a window in which
// another writer could slip in between the check and the move.
PresetFileResult preset_files_move(const PresetPath* from, const PresetPath* to, bool replace);

// Removes a file (not a folder); MISSING when there is none.
PresetFileResult preset_files_remove(const PresetPath* path);

// Whether two names of one folder name the same entry: exact bytes on POSIX, ordinal without
// case on Windows, as its file systems compare names.
bool preset_files_same_name(const char* a, size_t a_length, const char* b, size_t b_length);

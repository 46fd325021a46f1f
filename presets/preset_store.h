// The user preset store: the user's own presets, one .vstpreset file each in the user's VST3
// preset folder for this plug-in (preset_files_user_folder), so that a VST3 host's browser
// lists them too, and shared by every format's editor and every host. The page asks through
// "p " messages (page/protocol.js tells the requests and the replies); the store answers each
// one whole, from the files as they are at that moment, and keeps nothing in between.
//
// - list: every regular *.vstpreset file of the folder itself (sub-folders are not walked;
//   links are not followed and not listed), sorted by file name, at most PRESET_STORE_MAX_LIST.
//   A file of more than 1 MiB, a malformed one, another plug-in's (another class id), one of a
//   newer format version, or one whose state is not this plug-in's is listed with "unusable"
//   and its reason, and none of its values; the page offers it but never applies it.
// - A preset's id is its file name; its name is the file name without ".vstpreset", as every
//   host's browser shows it. A name becomes a file name with the characters Windows reserves
//   ("<>:"|?*") each replaced by "_"; names with a path separator, a control character,
//   nothing but spaces, more than 64 UTF-16 units, spaces at either end, or a device name of
//   Windows (CON, NUL, COM1, ...) are refused as "invalid name" on every platform, so that a
//   preset saved on one is a file on the other.
// - save writes the file beside (a unique temporary name in the same folder), flushes it and
//   renames it over the preset in one step: a reader, a crash or another editor saving the
//   same name at the same moment leaves one whole file, never a torn one. overwrite false
//   refuses a taken name ("exists") in the same step.
// - rename moves the file to the new name's and refuses a taken one; delete removes it. Ids
//   from the page are only accepted as the bare name of a regular *.vstpreset file of the
//   folder: no separator, no "." or "..", nothing absolute, nothing else.
//
// [editor thread, or any non-audio thread: blocking file access; never the audio thread]
#pragma once

#include <cstddef>

#include "presets/preset_files.h"

struct Editor;

// The folder names of the user's preset folder: the factory's vendor and the processor's
// name, as the VST3 factory reports them (a test holds them to vst3/classes.cpp).
#define PRESET_STORE_COMPANY "Korvo.DIGITAL"
#define PRESET_STORE_PLUGIN "Yawpa"
#define PRESET_STORE_PLUGIN_CATEGORY "Fx|Filter"

constexpr size_t PRESET_STORE_MAX_LIST = 1000;  // the page lists no more
constexpr size_t PRESET_STORE_MAX_NAME = 64;    // UTF-16 units of a name, as the page counts them

struct PresetStore {
  PresetPath folder;
  bool has_folder;     // false: no user folder (HOME unset); list answers empty, changes "io"
  const char* format;  // "vst3", "lv2" or "clap": the state block's "format", the format that saved
};

// A store on the user's folder. [any non-audio thread]
void preset_store_open_user(PresetStore* store, const char* format);

// A store on folder, for tests and tools.
void preset_store_open(PresetStore* store, const PresetPath* folder, const char* format);

// The reply to one request (the text of a "p " message), without the "p ": a malloc'd,
// terminated text the caller frees, or null when no reply is owed (no request of ours, or
// memory ran out).
char* preset_store_answer(const PresetStore* store, const char* request, size_t length);

// The editor's preset handler (EditorMessageHandler::preset_handler): user_data is the
// format's name ("vst3", "lv2" or "clap"), the reply goes back through editor_send_preset.
// [editor thread]
void preset_store_handle_message(Editor* editor, void* user_data, const char* text);

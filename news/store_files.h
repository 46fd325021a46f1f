// The store's files and their locked access: paths under the store folder, the folders on the
// way, whole-file reads, overwrites and the compare-and-replace of a tagged record.
//
// Store folder: the platform's data folder (store_platform_data_home) and "Korvo.DIGITAL";
// a file's path is that folder followed by its components. Each access opens the file, takes
// the exclusive whole-file lock, does its work, unlocks and closes, so every read, overwrite
// and compare-and-replace is one atomic step for every other editor, in any process.
//
// Allocations (through news_malloc): one per path built, one per record read, one per reply.
// Failures are silent: null, -1, or a request that does nothing. [editor thread]
#pragma once

#include <cstddef>

#include "news/store_platform.h"

struct Editor;

// The store folder's name inside the platform's data folder.
#define STORE_FOLDER_NAME "Korvo.DIGITAL"

// Records larger than this are treated as unreadable: the files hold a page's short texts,
// and a huge file put in their place must not make the editor read it into memory.
inline constexpr size_t STORE_RECORD_LIMIT = 16u << 20;  // bytes

// One path component: UTF-8 bytes, not terminated.
struct StoreName {
  const char* bytes;
  size_t length;
};

// A new path (free with news_free), or null when the data folder is unset, a component is
// empty or not valid UTF-8, the path is too long for the platform, or memory runs out. With
// exclude_last the last component is left out: the folder that holds the file.
StoreChar* store_path(bool exclude_last, const StoreName* components, size_t count);  // [any thread]

// Creates every folder of the path that store_path gives; 0, or -1.
int store_make_dirs(bool exclude_last, const StoreName* components, size_t count);  // [editor thread]

// Reads a whole file. 0 with *result a new text (free with news_free; an empty file gives an
// empty text) or null when the file does not exist; -1 on any failure, *result null.
int store_read(char** result, const StoreName* components, size_t count);  // [editor thread]

// Overwrites a file with text, creating it and its folders when missing. The file is cut
// only once the lock is held, so no other editor ever sees it empty or half written.
void store_write(const char* text, const StoreName* components, size_t count);  // [editor thread]

// The compare-and-replace of a record (folder null: a file of the store folder itself).
// payload is a tag (8 bytes), one separator and the new record: replaced when the stored
// record still begins with the tag, or when the file is empty; or "-", one separator and the
// new record: stored only when there is none yet. Otherwise the page gets
// "kivoV1 " + conflict_word + " " + the stored record. A payload that ends before its record
// begins is ignored.
void store_sync(Editor* editor, const StoreName* folder, const char* file, const char* payload,
                const char* conflict_word);  // [editor thread]

// The whole content of an open (locked) file as a new null-terminated text, or null when it
// cannot be read, is larger than STORE_RECORD_LIMIT or holds a NUL byte (it could not travel
// to the page whole as text).
char* read_whole_file(StoreFile* file);  // [editor thread]

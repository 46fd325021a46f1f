// Paths, folders and the locked file accesses, above the platform's file layer.
#include "news/store_files.h"

#include <cstdint>
#include <cstring>

#include "editor/editor.h"
#include "news/news_alloc.h"
#include "news/store_text.h"

namespace {

constexpr size_t TAG_BYTES = 8;
constexpr char NO_RECORD_YET = '-';  // first byte of the payload form "store only if none"

// The store folder's name in the path encoding; it is ASCII.
constexpr StoreName FOLDER_NAME = {STORE_FOLDER_NAME, sizeof(STORE_FOLDER_NAME) - 1};

// The path's length in characters, or -1 when a component cannot be part of a path.
long path_length(size_t home_length, const StoreName* components, size_t count) {
  size_t total = home_length + 1 + FOLDER_NAME.length;
  for (size_t i = 0; i < count; ++i) {
    if (components[i].length == 0) return -1;
    long n = store_native_length(components[i].bytes, components[i].length);
    if (n < 0) return -1;
    total += 1 + static_cast<size_t>(n);
  }
  return total > INT32_MAX ? -1 : static_cast<long>(total);
}

StoreChar* append_component(StoreChar* out, const StoreName& name) {
  *out++ = STORE_SEPARATOR;
  return store_native_copy(out, name.bytes, name.length);
}

// store_path with a check of the length the platform allows for a file or a folder.
StoreChar* build_path(bool exclude_last, const StoreName* components, size_t count,
                      bool is_folder) {
  if (exclude_last && count > 0) --count;
  size_t home = store_platform_data_home(nullptr, 0);
  if (home == 0) return nullptr;
  long length = path_length(home, components, count);
  if (length < 0) return nullptr;
  const size_t bytes = (static_cast<size_t>(length) + 1) * sizeof(StoreChar);
  StoreChar* path = static_cast<StoreChar*>(news_malloc(bytes));
  if (!path) return nullptr;
  // The environment may have changed since it was measured: then the path is not built.
  bool ok = store_platform_data_home(path, home + 1) == home;
  if (ok) {
    StoreChar* p = append_component(path + home, FOLDER_NAME);
    for (size_t i = 0; i < count; ++i) p = append_component(p, components[i]);
    *p = 0;
    ok = store_platform_path_fits(path, static_cast<size_t>(length), is_folder);
  }
  if (!ok) {
    news_free(path);
    return nullptr;
  }
  return path;
}

// Creates the folder named by each prefix of path that ends at a separator or at the end,
// after the root.
int make_each_folder(StoreChar* path) {
  size_t i = store_platform_root_length(path);
  for (;;) {
    while (path[i] && store_platform_is_separator(path[i])) ++i;
    if (!path[i]) return 0;
    while (path[i] && !store_platform_is_separator(path[i])) ++i;
    StoreChar kept = path[i];
    path[i] = 0;
    int r = store_platform_make_dir(path);
    path[i] = kept;
    if (r != 0) return -1;
  }
}

// Opens a store file; its path is built, used and freed here.
StoreOpenResult open_file(StoreFile* file, const StoreName* components, size_t count,
                          StoreOpenMode mode) {
  StoreChar* path = store_path(false, components, count);
  if (!path) return STORE_FAILED;
  StoreOpenResult r = store_file_open(file, path, mode);
  news_free(path);
  return r;
}

// The decision of a compare-and-replace, on the locked file.
enum SyncDecision { SYNC_REPLACE, SYNC_CONFLICT, SYNC_FAILED };

// Whether the stored record begins with the payload's tag.
SyncDecision compare_tag(StoreFile* file, const char* payload) {
  char stored[TAG_BYTES];
  int64_t n = store_file_read(file, stored, TAG_BYTES);
  if (n < 0) return SYNC_FAILED;
  if (n < static_cast<int64_t>(TAG_BYTES)) return SYNC_CONFLICT;
  return std::memcmp(stored, payload, TAG_BYTES) == 0 ? SYNC_REPLACE : SYNC_CONFLICT;
}

SyncDecision decide(StoreFile* file, const char* payload) {
  int64_t size = store_file_size(file);
  if (size < 0) return SYNC_FAILED;
  if (payload[0] == NO_RECORD_YET) return size == 0 ? SYNC_REPLACE : SYNC_CONFLICT;
  if (size == 0) return SYNC_REPLACE;  // nothing stored yet: no comparison
  return compare_tag(file, payload);
}

// Where the new record starts in a payload, or null when the payload ends before it.
const char* record_of_payload(const char* payload) {
  size_t head = payload[0] == NO_RECORD_YET ? 2 : TAG_BYTES + 1;
  for (size_t i = 0; i < head; ++i) {
    if (payload[i] == '\0') return nullptr;
  }
  return payload + head;
}

}  // namespace

StoreChar* store_path(bool exclude_last, const StoreName* components, size_t count) {
  return build_path(exclude_last, components, count, false);
}

int store_make_dirs(bool exclude_last, const StoreName* components, size_t count) {
  StoreChar* path = build_path(exclude_last, components, count, true);
  if (!path) return -1;
  int r = make_each_folder(path);
  news_free(path);
  return r;
}

char* read_whole_file(StoreFile* file) {
  int64_t size = store_file_size(file);
  if (size < 0 || static_cast<uint64_t>(size) > STORE_RECORD_LIMIT) return nullptr;
  size_t n = static_cast<size_t>(size);
  char* text = static_cast<char*>(news_malloc(n + 1));
  if (!text) return nullptr;
  if (store_file_read(file, text, n) != size || std::memchr(text, '\0', n)) {
    news_free(text);
    return nullptr;
  }
  text[n] = '\0';
  return text;
}

int store_read(char** result, const StoreName* components, size_t count) {
  *result = nullptr;
  StoreFile file;
  StoreOpenResult opened = open_file(&file, components, count, STORE_OPEN_READ);
  if (opened == STORE_MISSING) return 0;
  if (opened != STORE_OPENED) return -1;
  if (store_file_lock(&file) != 0) {
    store_file_close(&file);
    return -1;
  }
  char* text = read_whole_file(&file);
  store_file_unlock(&file);
  store_file_close(&file);
  if (!text) return -1;
  *result = text;
  return 0;
}

void store_write(const char* text, const StoreName* components, size_t count) {
  if (store_make_dirs(true, components, count) != 0) return;
  StoreFile file;
  // Opened without cutting: the old record stays whole until this editor holds the lock.
  if (open_file(&file, components, count, STORE_OPEN_UPDATE) != STORE_OPENED) return;
  if (store_file_lock(&file) == 0) {
    store_file_replace(&file, text, std::strlen(text));
    store_file_unlock(&file);
  }
  store_file_close(&file);
}

void store_sync(Editor* editor, const StoreName* folder, const char* file_name,
                const char* payload, const char* conflict_word) {
  const char* record = record_of_payload(payload);
  if (!record) return;
  if (store_make_dirs(false, folder, folder ? 1 : 0) != 0) return;
  StoreName components[2];
  size_t count = 0;
  if (folder) components[count++] = *folder;
  components[count++] = {file_name, std::strlen(file_name)};
  StoreFile file;
  if (open_file(&file, components, count, STORE_OPEN_UPDATE) != STORE_OPENED) return;
  if (store_file_lock(&file) != 0) {
    store_file_close(&file);
    return;
  }
  // Decision and replacement (or the read of the conflicting record) in one lock hold.
  SyncDecision decision = decide(&file, payload);
  if (decision == SYNC_REPLACE) store_file_replace(&file, record, std::strlen(record));
  char* stored = decision == SYNC_CONFLICT ? read_whole_file(&file) : nullptr;
  store_file_unlock(&file);
  store_file_close(&file);
  if (!stored) return;
  char* reply = concat_strings("kivoV1 ", conflict_word, " ", stored, nullptr);
  news_free(stored);
  if (reply) editor_send_text(editor, reply);
  news_free(reply);
}

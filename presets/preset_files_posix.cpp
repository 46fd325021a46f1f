// The preset store's file layer on POSIX: descriptors opened without following links and
// without blocking (a FIFO in a preset's place must not hang the editor), fsync of the file
// before it is renamed and of the folder after, and renameat2's RENAME_NOREPLACE where the
// kernel has it.
#include "presets/preset_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

bool append(PresetPath* path, const char* bytes, size_t length) {
  if (length >= PRESET_PATH_CHARS - path->length) return false;
  memcpy(path->text + path->length, bytes, length);
  path->length += length;
  path->text[path->length] = '\0';
  return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no NUL.
bool utf8_valid(const char* text, size_t length) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    const unsigned c = s[i];
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : 0;
    if (n == 0 || c > 0xF4 || length - i <= n) return false;
    unsigned cp = c & (0x3F >> n);
    for (size_t k = 1; k <= n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (s[i + k] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

// The folder a path is in, for its fsync: everything before the last separator.
void sync_parent(const PresetPath* path) {
  PresetPath parent = *path;
  while (parent.length > 0 && parent.text[parent.length - 1] != '/') --parent.length;
  if (parent.length > 1) --parent.length;
  parent.text[parent.length] = '\0';
  const int fd = open(parent.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);  // best effort: some file systems refuse a folder's fsync
  close(fd);
}

bool write_all(int fd, const uint8_t* bytes, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

std::atomic<uint32_t> temp_counter{0};

}  // namespace

bool preset_files_user_folder(const char* company, const char* plugin, PresetPath* out) {
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  out->length = 0;
  out->text[0] = '\0';
  size_t home_length = strlen(home);
  // Trailing separators go: "/" itself leaves nothing, and the folder starts at the root.
  while (home_length > 0 && home[home_length - 1] == '/') --home_length;
  static const char kVst3Presets[] = "/.vst3/presets/";
  return append(out, home, home_length) && append(out, kVst3Presets, sizeof kVst3Presets - 1) &&
         append(out, company, strlen(company)) && append(out, "/", 1) && append(out, plugin, strlen(plugin));
}

bool preset_files_join(const PresetPath* folder, const char* name, size_t length, PresetPath* out) {
  if (!utf8_valid(name, length)) return false;
  *out = *folder;
  return append(out, "/", 1) && append(out, name, length);
}

bool preset_files_make_folder(const PresetPath* folder) {
  PresetPath walk = *folder;
  // Each separator after the root ends a folder on the way; the whole path is the last.
  for (size_t i = 1; i <= folder->length; ++i) {
    if (i < folder->length && folder->text[i] != '/') continue;
    walk.text[i] = '\0';
    if (mkdir(walk.text, 0777) != 0 && errno != EEXIST) return false;
    walk.text[i] = folder->text[i];
  }
  struct stat st;
  return stat(folder->text, &st) == 0 && S_ISDIR(st.st_mode);
}

bool preset_files_list(const PresetPath* folder, PresetEntryFn found, void* user_data) {
  DIR* dir = opendir(folder->text);
  if (dir == nullptr) return false;
  const int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    const size_t length = strlen(entry->d_name);
    if (!utf8_valid(entry->d_name, length)) continue;
    struct stat st;
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    found(user_data, entry->d_name, length);
  }
  closedir(dir);
  return true;
}

PresetFileResult preset_files_kind(const PresetPath* path) {
  struct stat st;
  if (lstat(path->text, &st) != 0) return errno == ENOENT || errno == ENOTDIR ? PRESET_FILE_MISSING : PRESET_FILE_FAILED;
  return S_ISREG(st.st_mode) ? PRESET_FILE_OK : PRESET_FILE_NOT_REGULAR;
}

PresetFileResult preset_files_read(const PresetPath* path, uint8_t* buffer, size_t cap, size_t* size) {
  // O_NOFOLLOW refuses a link (ELOOP); O_NONBLOCK keeps the open of a FIFO from waiting for a
  // writer, and the fstat below refuses it before any read.
  const int fd = open(path->text, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return PRESET_FILE_MISSING;
    return errno == ELOOP ? PRESET_FILE_NOT_REGULAR : PRESET_FILE_FAILED;
  }
  struct stat st;
  PresetFileResult result = PRESET_FILE_OK;
  if (fstat(fd, &st) != 0) result = PRESET_FILE_FAILED;
  else if (!S_ISREG(st.st_mode)) result = PRESET_FILE_NOT_REGULAR;
  else if (st.st_size < 0 || uint64_t(st.st_size) > cap) result = PRESET_FILE_TOO_LARGE;
  size_t done = 0;
  while (result == PRESET_FILE_OK) {
    // One byte more than the cap would take tells a file that grew past it.
    uint8_t spare;
    const bool at_cap = done == cap;
    const ssize_t n = at_cap ? read(fd, &spare, 1) : read(fd, buffer + done, cap - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = PRESET_FILE_FAILED;
    else if (n == 0) break;
    else if (at_cap) result = PRESET_FILE_TOO_LARGE;
    else done += size_t(n);
  }
  close(fd);
  if (result == PRESET_FILE_OK) *size = done;
  return result;
}

PresetFileResult preset_files_write_temp(const PresetPath* folder, const void* bytes, size_t size, PresetPath* temp) {
  // The name starts with a dot and does not end in ".vstpreset": no lister takes it for a
  // preset, and hosts' browsers hide it. Process, counter and clock make it unique; O_EXCL
  // makes sure, and a clash only costs another try.
  for (int attempt = 0; attempt < 16; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char name[96];
    const int n = snprintf(name, sizeof name, ".yawpa-%ld-%u-%lx.tmp", long(getpid()), temp_counter.fetch_add(1) + 1,
                           static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(now.tv_sec));
    if (n <= 0 || size_t(n) >= sizeof name || !preset_files_join(folder, name, size_t(n), temp)) return PRESET_FILE_FAILED;
    const int fd = open(temp->text, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return PRESET_FILE_FAILED;
    const bool ok = write_all(fd, static_cast<const uint8_t*>(bytes), size) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok) {
      unlink(temp->text);
      return PRESET_FILE_FAILED;
    }
    return PRESET_FILE_OK;
  }
  return PRESET_FILE_FAILED;
}

PresetFileResult preset_files_move(const PresetPath* from, const PresetPath* to, bool replace) {
  int moved = -1;
  if (replace) {
    moved = rename(from->text, to->text);
  } else {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    moved = renameat2(AT_FDCWD, from->text, AT_FDCWD, to->text, RENAME_NOREPLACE);
    if (moved != 0 && errno != EINVAL && errno != ENOSYS) return errno == EEXIST ? PRESET_FILE_EXISTS : PRESET_FILE_FAILED;
#endif
    if (moved != 0) {
      // A file system without RENAME_NOREPLACE: a hard link is made only where the target is
      // free, which is the same promise, and the old name goes once the new one is there.
      if (link(from->text, to->text) != 0) return errno == EEXIST ? PRESET_FILE_EXISTS : PRESET_FILE_FAILED;
      moved = unlink(from->text);
    }
  }
  if (moved != 0) return errno == ENOENT ? PRESET_FILE_MISSING : PRESET_FILE_FAILED;
  sync_parent(to);
  return PRESET_FILE_OK;
}

PresetFileResult preset_files_remove(const PresetPath* path) {
  if (unlink(path->text) == 0) {
    sync_parent(path);
    return PRESET_FILE_OK;
  }
  return errno == ENOENT ? PRESET_FILE_MISSING : PRESET_FILE_FAILED;
}

bool preset_files_same_name(const char* a, size_t a_length, const char* b, size_t b_length) {
  return a_length == b_length && memcmp(a, b, a_length) == 0;
}

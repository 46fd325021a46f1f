// The store's file layer on POSIX: descriptors opened close-on-exec and non-blocking (a FIFO
// put in a record's place must not hang the editor; regular files ignore the flag), flock for
// the whole-file lock, and the XDG data folder.
#include "news/store_platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t NEW_FOLDER_MODE = 0700;  // what the XDG convention asks for data folders
constexpr mode_t NEW_FILE_MODE = 0666;    // before the umask, as fopen creates files

// Writes head + tail to buffer when it fits; returns the joined length.
size_t put_joined(char* buffer, size_t capacity, const char* head, const char* tail) {
  size_t h = std::strlen(head), t = std::strlen(tail);
  if (capacity > h + t) {
    std::memcpy(buffer, head, h);
    std::memcpy(buffer + h, tail, t);
    buffer[h + t] = '\0';
  }
  return h + t;
}

bool is_absolute(const char* value) { return value && value[0] == '/'; }

}  // namespace

size_t store_platform_data_home(char* buffer, size_t capacity) {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  if (is_absolute(data_home)) return put_joined(buffer, capacity, data_home, "");
  const char* home = std::getenv("HOME");
  if (is_absolute(home)) return put_joined(buffer, capacity, home, "/.local/share");
  return 0;
}

bool store_platform_is_separator(char c) { return c == '/'; }

size_t store_platform_root_length(const char*) { return 0; }

bool store_platform_path_fits(const char*, size_t, bool) { return true; }

int store_platform_make_dir(const char* path) {
  return mkdir(path, NEW_FOLDER_MODE) == 0 || errno == EEXIST ? 0 : -1;
}

StoreOpenResult store_file_open(StoreFile* file, const char* path, StoreOpenMode mode) {
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  flags |= mode == STORE_OPEN_READ ? O_RDONLY : O_RDWR | O_CREAT | O_APPEND;
  int fd;
  do {
    fd = open(path, flags, NEW_FILE_MODE);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? STORE_MISSING : STORE_FAILED;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return STORE_FAILED;
  }
  file->fd = fd;
  return STORE_OPENED;
}

void store_file_close(StoreFile* file) { close(file->fd); }

int store_file_lock(StoreFile* file) {
  int r;
  do {
    r = flock(file->fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : -1;
}

void store_file_unlock(StoreFile* file) { flock(file->fd, LOCK_UN); }

int64_t store_file_size(StoreFile* file) {
  struct stat st;
  return fstat(file->fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t store_file_read(StoreFile* file, void* buffer, size_t size) {
  char* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(file->fd, out + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int store_file_replace(StoreFile* file, const void* bytes, size_t size) {
  if (ftruncate(file->fd, 0) != 0) return -1;
  // Opened for appending, so the writes land at the start of the now empty file.
  const char* in = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(file->fd, in + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return 0;
}

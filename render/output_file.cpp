// Write-then-rename output, with an interrupt handler that cleans up after itself: a render
// stopped by Ctrl-C or a kill leaves neither a half-written target nor a stray temporary file.
#include "render/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The temporary file the interrupt handler must remove, or null. A lock-free atomic pointer is
// the one kind of shared state a signal handler may read.
std::atomic<char*> live_temp{nullptr};
static_assert(std::atomic<char*>::is_always_lock_free);

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file's name, completed by mkstemp.
constexpr char TEMP_NAME[] = ".yawpa-render-XXXXXX";

// Removes the temporary file, then dies of the same signal so the parent sees why.
// [signal handler; async-signal-safe calls only]
void on_interrupt(int sig) {
  char* path = live_temp.load();
  if (path) unlink(path);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void arm_cleanup(char* path) {
  live_temp.store(path);
  struct sigaction sa = {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  for (int sig : CLEANUP_SIGNALS) sigaction(sig, &sa, nullptr);
}

void disarm_cleanup() { live_temp.store(nullptr); }

// The mode a plain create would give: 0666 less the process's umask.
mode_t create_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int output_file_open(OutputFile* f, const char* path, char* error, size_t size) {
  *f = OutputFile{nullptr, nullptr, -1};
  const char* slash = std::strrchr(path, '/');
  const char* base = slash ? slash + 1 : path;
  struct stat st;
  if (*base == '\0' || (stat(path, &st) == 0 && S_ISDIR(st.st_mode))) {
    std::snprintf(error, size, "cannot write '%s': it is a folder, not a file", path);
    return -1;
  }

  // "<folder>/.yawpa-render-XXXXXX": hidden, unique, in the target's folder, and short
  // whatever the target's name, which may already be as long as a name can be.
  const size_t folder_length = static_cast<size_t>(base - path);
  const size_t temp_size = folder_length + sizeof(TEMP_NAME);
  f->final_path = strdup(path);
  f->temp_path = static_cast<char*>(std::malloc(temp_size));
  if (!f->final_path || !f->temp_path) {
    std::snprintf(error, size, "out of memory");
    output_file_discard(f);
    return -1;
  }
  std::snprintf(f->temp_path, temp_size, "%.*s%s", static_cast<int>(folder_length), path, TEMP_NAME);

  // The interrupt signals wait while the file is created and the handler learns its name, so
  // no moment is left in which an interrupt could strand it.
  sigset_t block, previous;
  sigemptyset(&block);
  for (int sig : CLEANUP_SIGNALS) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &previous);
  f->fd = mkstemp(f->temp_path);
  const int create_errno = errno;
  if (f->fd >= 0) arm_cleanup(f->temp_path);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  if (f->fd < 0) {
    std::snprintf(error, size, "cannot write '%s': %s", path, std::strerror(create_errno));
    std::free(f->temp_path);
    f->temp_path = nullptr;
    output_file_discard(f);
    return -1;
  }
  if (fchmod(f->fd, create_mode()) != 0) {
    std::snprintf(error, size, "cannot write '%s': %s", path, std::strerror(errno));
    output_file_discard(f);
    return -1;
  }
  return 0;
}

int output_file_commit(OutputFile* f, char* error, size_t size) {
  // close reports the write errors a network file system may keep until then.
  const int closed = close(f->fd);
  f->fd = -1;
  if (closed != 0 || rename(f->temp_path, f->final_path) != 0) {
    std::snprintf(error, size, "cannot write '%s': %s", f->final_path, std::strerror(errno));
    return -1;
  }
  disarm_cleanup();
  std::free(f->temp_path);
  f->temp_path = nullptr;
  return 0;
}

void output_file_discard(OutputFile* f) {
  if (f->fd >= 0) close(f->fd);
  f->fd = -1;
  if (f->temp_path) {
    unlink(f->temp_path);
    disarm_cleanup();
  }
  std::free(f->temp_path);
  std::free(f->final_path);
  f->temp_path = nullptr;
  f->final_path = nullptr;
}

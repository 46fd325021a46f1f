// Starting and reaping the editor process (see editor_linux_process.h).
#include "editor/linux/editor_linux_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

// How long a killed child may take to be reaped before it is given up on (it can only be
// stuck in the kernel then).
constexpr int KILL_WAIT_MS = 5000;
constexpr int POLL_STEP_MS = 2;

// dup2 onto itself would keep close-on-exec, so the child's socket must come from another number.
int moved_off_child_fd(int fd) {
  if (fd != CHILD_SOCKET_FD) return fd;
  return fcntl(fd, F_DUPFD_CLOEXEC, CHILD_SOCKET_FD + 1);
}

bool fill_actions(posix_spawn_file_actions_t* actions, int socket_fd) {
  return posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
         posix_spawn_file_actions_adddup2(actions, socket_fd, CHILD_SOCKET_FD) == 0 &&
         posix_spawn_file_actions_addclosefrom_np(actions, CHILD_SOCKET_FD + 1) == 0;
}

bool fill_attributes(posix_spawnattr_t* attributes) {
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  return posix_spawnattr_setsigmask(attributes, &none) == 0 && posix_spawnattr_setsigdefault(attributes, &all) == 0 &&
         posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
}

int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// True when the child is gone: reaped here, or by the host before us.
bool try_reap(ChildProcess* child) {
  int status = 0;
  pid_t got = waitpid(child->pid, &status, WNOHANG);
  if (got == 0) return false;
  if (got < 0 && errno == EINTR) return false;
  return true;
}

// Waits for the child's exit with its pidfd, or by polling where there is none.
bool wait_exit(ChildProcess* child, int timeout_ms) {
  const int64_t deadline = now_ms() + timeout_ms;
  for (;;) {
    if (try_reap(child)) return true;
    const int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    if (child->pidfd >= 0) {
      pollfd exited{child->pidfd, POLLIN, 0};
      poll(&exited, 1, int(left));
    } else {
      const timespec step{0, long(POLL_STEP_MS) * 1000000};
      nanosleep(&step, nullptr);
    }
  }
}

// Through the system calls themselves: glibc's wrappers are recent and its header lacks C linkage.
int open_pidfd(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }

void kill_child(const ChildProcess* child) {
  if (child->pidfd >= 0) syscall(SYS_pidfd_send_signal, child->pidfd, SIGKILL, nullptr, 0);
  else kill(child->pid, SIGKILL);
}

void forget(ChildProcess* child) {
  if (child->pidfd >= 0) close(child->pidfd);
  *child = ChildProcess{0, -1};
}

}  // namespace

bool child_spawn(ChildProcess* child, const char* path, char* const argv[], int socket_fd) {
  *child = ChildProcess{0, -1};
  const int fd = moved_off_child_fd(socket_fd);
  if (fd < 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) == 0) {
    if (posix_spawnattr_init(&attributes) == 0) {
      pid_t pid = 0;
      if (fill_actions(&actions, fd) && fill_attributes(&attributes) &&
          posix_spawn(&pid, path, &actions, &attributes, argv, environ) == 0)
        child->pid = pid;
      posix_spawnattr_destroy(&attributes);
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  if (fd != socket_fd) close(fd);
  if (child->pid == 0) return false;
  // A pidfd is close-on-exec from the start; without one (old kernels) waits poll instead.
  child->pidfd = open_pidfd(child->pid);
  return true;
}

void child_reap(ChildProcess* child, int grace_ms) {
  if (child->pid == 0) return;
  if (!wait_exit(child, grace_ms)) {
    kill_child(child);
    wait_exit(child, KILL_WAIT_MS);
  }
  forget(child);
}

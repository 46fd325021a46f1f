// The editor process as the plug-in sees it on Linux: started without a shell, given one end
// of a socket pair, and always reaped, within a bounded time, whatever it does.
#pragma once

#if defined(__linux__)

#include <sys/types.h>

struct ChildProcess {
  pid_t pid;    // 0 once reaped (or never started)
  int pidfd;    // -1 where the kernel has none; lets waits and signals name this very process
};

// The file descriptor the child finds its end of the socket on.
constexpr int CHILD_SOCKET_FD = 3;

// Starts path with argv (argv[0] included, null-terminated) and the caller's environment. The
// child gets socket_fd as CHILD_SOCKET_FD, standard input from /dev/null, standard output and
// error as they are, no other descriptor, an empty signal mask and default signal actions
// (a host may block or ignore signals that the process's toolkit relies on). False, with
// nothing started, when the program cannot be run. [host UI thread]
bool child_spawn(ChildProcess* child, const char* path, char* const argv[], int socket_fd);

// Waits up to grace_ms for the child to exit by itself, then kills it and waits once more;
// reaps it in either case. A child that the host reaped already (its own SIGCHLD handling)
// counts as reaped. Does nothing once reaped. [any one thread at a time]
void child_reap(ChildProcess* child, int grace_ms);

#endif  // __linux__

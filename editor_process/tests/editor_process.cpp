// The tests' end of the editor process (see editor_process.h).
#include "editor_process/tests/editor_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor_process/tests/x_session.h"

extern char** environ;

namespace {

// The descriptor the socket has in the child.
constexpr int CHILD_SOCKET_FD = 3;

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_after(double seconds) {
  return Clock::now() + std::chrono::microseconds(long(seconds * 1e6));
}

int ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? int(left) : 0;
}

void keep_line(void* user_data, const char* line, size_t length) {
  static_cast<EditorProcess*>(user_data)->lines.emplace_back(line, length);
}

// Reads what is there now into lines. False at end of file.
bool read_available(EditorProcess* process) {
  char chunk[65536];
  for (;;) {
    const ssize_t n = recv(process->fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      helper_line_reader_feed(&process->reader, chunk, size_t(n), keep_line, process);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
    process->eof = true;
    return false;
  }
}

}  // namespace

EditorProcess::EditorProcess() { helper_line_reader_init(&reader, HELPER_LINE_LIMIT); }

EditorProcess::~EditorProcess() {
  if (pid > 0 && status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (fd >= 0) close(fd);
  helper_line_reader_free(&reader);
}

const char* editor_program() { return YAWPA_EDITOR_PROGRAM; }

bool editor_start(EditorProcess* process, const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
  std::vector<std::string> words = {editor_program()};
  for (const std::string& arg : args) words.push_back(arg == "FD" ? std::to_string(CHILD_SOCKET_FD) : arg);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment_words(env);
  for (char** e = environ; *e; ++e) environment_words.push_back(*e);
  std::vector<char*> envp;
  for (std::string& word : environment_words) envp.push_back(word.data());
  envp.push_back(nullptr);

  // As the plug-in does it: the socket at a known number, every other descriptor closed.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], CHILD_SOCKET_FD);
  posix_spawn_file_actions_addclosefrom_np(&actions, CHILD_SOCKET_FD + 1);
  const int spawned = posix_spawn(&process->pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  process->fd = pair[0];
  if (spawned != 0) process->pid = 0;
  return spawned == 0;
}

bool editor_start_page(EditorProcess* process, const std::string& page, unsigned long parent, int width, int height,
                       const std::vector<std::string>& env) {
  return editor_start(process,
                      {"--socket", "FD", "--parent", std::to_string(parent), "--page", page, "--size",
                       std::to_string(width), std::to_string(height)},
                      env);
}

bool editor_send(EditorProcess* process, const std::string& line) {
  std::string bytes(helper_line_escaped_size(line.data(), line.size()), '\0');
  helper_line_escape(bytes.data(), line.data(), line.size());
  bytes.push_back('\n');
  size_t sent = 0;
  const auto deadline = deadline_after(EDITOR_WAIT_S);
  while (sent < bytes.size()) {
    pollfd poller = {process->fd, POLLIN | POLLOUT, 0};
    if (poll(&poller, 1, ms_until(deadline)) <= 0) return false;
    if ((poller.revents & POLLIN) && !read_available(process)) return false;
    if (poller.revents & POLLOUT) {
      const ssize_t n = send(process->fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) sent += size_t(n);
      else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    }
    if (poller.revents & (POLLERR | POLLHUP) && !(poller.revents & POLLOUT)) return false;
  }
  return true;
}

bool editor_next_line(EditorProcess* process, std::string* line, double seconds) {
  const auto deadline = deadline_after(seconds);
  while (process->lines.empty()) {
    if (process->eof) return false;
    pollfd poller = {process->fd, POLLIN, 0};
    if (poll(&poller, 1, ms_until(deadline)) <= 0) return false;
    read_available(process);
  }
  *line = process->lines.front();
  process->lines.pop_front();
  return true;
}

bool editor_wait_for(EditorProcess* process, const std::string& wanted, double seconds) {
  const auto deadline = deadline_after(seconds);
  std::string line;
  while (editor_next_line(process, &line, ms_until(deadline) / 1000.0))
    if (line == wanted) return true;
  return false;
}

unsigned long editor_wait_ready(EditorProcess* process) {
  std::string line;
  if (!editor_next_line(process, &line) || line.compare(0, 2, "r ") != 0) return 0;
  return strtoul(line.c_str() + 2, nullptr, 10);
}

void editor_close_socket(EditorProcess* process) {
  if (process->fd >= 0) close(process->fd);
  process->fd = -1;
}

bool editor_wait_exit(EditorProcess* process, double seconds) {
  const auto deadline = deadline_after(seconds);
  for (;;) {
    if (waitpid(process->pid, &process->status, WNOHANG) == process->pid) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

namespace {

std::vector<pid_t> children() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = pid_t(atoi(entry->d_name));
    if (pid <= 0 || pid == x_server_pid()) continue;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* file = fopen(path, "r");
    if (file == nullptr) continue;
    char text[512] = {};
    const size_t n = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[n] = '\0';
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const char* after_name = strrchr(text, ')');
    char state = 0;
    int parent = 0;
    if (after_name && sscanf(after_name + 1, " %c %d", &state, &parent) == 2 && parent == self) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

}  // namespace

std::vector<pid_t> editor_lingering_children(double seconds) {
  const auto deadline = deadline_after(seconds);
  for (;;) {
    std::vector<pid_t> left;
    for (pid_t pid : children())
      if (waitpid(pid, nullptr, WNOHANG) != pid) left.push_back(pid);
    if (left.empty() || Clock::now() >= deadline) return left;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

/*
 * Runs a helper program that a test talks to over pipes: child_start spawns it and keeps the
 * parent's pipe ends in ChildProcess, child_write feeds it, and child_read_line cuts its output
 * into lines. The reader is shared by both platforms and gets its bytes through read_some. A
 * successful child_start must come first and child_finish last, since it closes the handles the
 * others use. Reads block until the child writes something or its output ends.
 */
#include "child_process.h"

#include <cstring>

#if defined(_WIN32)
#include <vector>
#else
#include <climits>
#include <fcntl.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

#if defined(_WIN32)
std::wstring program_path(const std::string& program) {
  std::vector<wchar_t> self(32768);
  DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
  std::wstring path(self.data(), n);
  // Keeps the folder with its separator: "C:\t\a.exe" has its last one at index 4, so 5 characters
  // stay. With no separator, npos + 1 wraps to 0 and the path becomes empty.
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + std::wstring(program.begin(), program.end()) + L".exe";
}

int read_some(ChildProcess* child, char* buffer, size_t size) {
  DWORD got = 0;
  // A broken pipe, which is how the child's exit shows here, makes ReadFile fail, so end and error
  // both give 0.
  if (!ReadFile(child->from_child, buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
  return static_cast<int>(got);
}
#else
std::string program_path(const std::string& program) {
  char self[PATH_MAX];
  // readlink writes no terminator, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  path.resize(path.rfind('/') + 1);
  return path + program;
}

int read_some(ChildProcess* child, char* buffer, size_t size) {
  ssize_t n = read(child->from_child, buffer, size);
  return n > 0 ? static_cast<int>(n) : 0;
}
#endif

}  // namespace

#if defined(_WIN32)
bool child_start(ChildProcess* child, const std::string& program) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE in_read, in_write, out_read, out_write;
  if (!CreatePipe(&in_read, &in_write, &inherit, 0)) return false;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return false;
  // The child inherits only its own ends.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in_read;
  si.hStdOutput = out_write;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  const std::wstring path = program_path(program);
  std::wstring command = L"\"" + path + L"\"";
  PROCESS_INFORMATION pi = {};
  BOOL ok = CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           nullptr, &si, &pi);
  // The parent must drop its copies of the child's ends: with out_write still open here, reads
  // would never see the end of the output.
  CloseHandle(in_read);
  CloseHandle(out_write);
  if (!ok) {
    CloseHandle(in_write);
    CloseHandle(out_read);
    return false;
  }
  CloseHandle(pi.hThread);
  child->process = pi.hProcess;
  child->to_child = in_write;
  child->from_child = out_read;
  return true;
}

bool child_write(ChildProcess* child, const std::string& text) {
  DWORD written = 0;
  return WriteFile(child->to_child, text.data(), static_cast<DWORD>(text.size()), &written,
                   nullptr) &&
         written == text.size();
}

int child_finish(ChildProcess* child) {
  // Closing the input first lets a child that reads to end of file finish; waiting first could
  // hang both sides.
  CloseHandle(child->to_child);
  WaitForSingleObject(child->process, INFINITE);
  DWORD code = 0;
  bool known = GetExitCodeProcess(child->process, &code);
  CloseHandle(child->from_child);
  CloseHandle(child->process);
  return known ? static_cast<int>(code) : -1;
}
#else
bool child_start(ChildProcess* child, const std::string& program) {
  std::signal(SIGPIPE, SIG_IGN);  // a child that died must fail the test, not end it
  int in[2], out[2];
  // Close-on-exec keeps the original descriptors out of the child; the dup2 copies at 0 and 1 lack
  // the flag and survive.
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string path = program_path(program);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  int r = posix_spawn(&child->pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (r != 0) {
    close(in[1]);
    close(out[0]);
    return false;
  }
  child->to_child = in[1];
  child->from_child = out[0];
  return true;
}

bool child_write(ChildProcess* child, const std::string& text) {
  size_t done = 0;
  // A pipe may take only part of the text per call, so the rest is sent from done onward.
  while (done < text.size()) {
    ssize_t n = write(child->to_child, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

int child_finish(ChildProcess* child) {
  close(child->to_child);
  int status = 0;
  pid_t r = waitpid(child->pid, &status, 0);
  close(child->from_child);
  // A child ended by a signal has no exit code and gives -1.
  return r == child->pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// Searches pending before reading, so lines that arrived together are returned without blocking.
// With "ok\nne" pending, line becomes "ok" and "ne" waits for its line feed; if the output ends
// first, the result is false and "ne" stays in pending.
bool child_read_line(ChildProcess* child, std::string* line) {
  for (;;) {
    size_t end = child->pending.find('\n');
    if (end != std::string::npos) {
      *line = child->pending.substr(0, end);
      child->pending.erase(0, end + 1);
      return true;
    }
    char buffer[65536];
    int n = read_some(child, buffer, sizeof buffer);
    if (n <= 0) return false;
    child->pending.append(buffer, static_cast<size_t>(n));
  }
}

#include "render_process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

// Returns the child's pid to the caller. The child itself exits with 126 when a log cannot be
// opened and 127 when the program cannot be executed.
int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, const std::string& log_dir) {
  const std::string out_log = log_dir + "/stdout.log";
  const std::string err_log = log_dir + "/stderr.log";
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int out = open(out_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(err_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // _exit skips the exit handlers and stdio buffers copied from the test process.
  if (out < 0 || err < 0) _exit(126);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  // putenv keeps the pointer, which stays valid until execvp replaces the process; the parent's
  // environment is untouched after the fork.
  for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(program.c_str(), argv.data());
  _exit(127);
}

int start_render(const std::vector<std::string>& args, const std::string& log_dir) {
  return start_program(YAWPA_RENDER_EXE, args, {}, log_dir);
}

ProcessResult wait_render(int pid, const std::string& log_dir) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ProcessResult r{};
  r.signalled = WIFSIGNALED(status);
  r.signal = r.signalled ? WTERMSIG(status) : 0;
  // A child ended by SIGTERM (15) reports 143.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + r.signal;
  // Read only after the child has been reaped, so its output is complete.
  r.out = slurp(log_dir + "/stdout.log");
  r.err = slurp(log_dir + "/stderr.log");
  std::remove((log_dir + "/stdout.log").c_str());
  std::remove((log_dir + "/stderr.log").c_str());
  return r;
}

ProcessResult run_render(const std::vector<std::string>& args) {
  // Logs go to their own folder so that listing the test's folder sees only the render's files.
  ScratchDir logs;
  return wait_render(start_render(args, logs.path), logs.path);
}

bool write_sound(const std::string& path, const Sound& s) {
  SF_INFO info = {};
  info.samplerate = s.sample_rate;
  info.channels = s.channels;
  info.format = s.format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const sf_count_t frames = s.frames();
  const bool ok = sf_writef_float(f, s.samples.data(), frames) == frames;
  // Closes first, so the handle is released even after a short write.
  return sf_close(f) == 0 && ok;
}

bool read_sound(const std::string& path, Sound* s) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return false;
  s->format = info.format;
  s->channels = info.channels;
  s->sample_rate = info.samplerate;
  s->samples.assign(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels), 0.0f);
  const sf_count_t got = sf_readf_float(f, s->samples.data(), info.frames);
  sf_close(f);
  return got == info.frames;
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/yawpa-render-test.XXXXXX";
  // mkdtemp fills in the X's in place, so it needs a writable, terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) path = buf.data();
}

ScratchDir::~ScratchDir() {
  if (path.empty()) return;
  // Not recursive: rmdir fails if a non-empty subfolder remains.
  for (const std::string& name : list()) std::remove(file(name).c_str());
  rmdir(path.c_str());
}

std::vector<std::string> ScratchDir::list() const {
  std::vector<std::string> names;
  DIR* d = opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  closedir(d);
  // readdir promises no order, and tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

int line_count(const std::string& text) {
  int n = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  // "a\nb" has one newline but counts as 2; "a\n" counts as 1.
  if (!text.empty() && text.back() != '\n') ++n;
  return n;
}

Sound decaying_sawtooth(size_t frames) {
  Sound in{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, std::vector<float>(frames)};
  float phase = 0.0f;
  for (size_t i = 0; i < frames; ++i) {
    phase += 98.0f / 44100.0f;
    if (phase >= 1.0f) phase -= 1.0f;
    in.samples[i] = (2.0f * phase - 1.0f) * 0.2f * (1.0f - static_cast<float>(i % 11025) / 11025.0f);
  }
  return in;
}

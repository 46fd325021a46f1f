// Test helpers: running the real yawpa-render, and reading and writing real sound files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a finished child process left: its exit code (or 128 + signal) and its two streams.
struct ProcessResult {
  int exit_code;
  bool signalled;
  int signal;
  std::string out;
  std::string err;
};

// Runs yawpa-render with the given arguments and waits for it.
ProcessResult run_render(const std::vector<std::string>& args);

// Starts yawpa-render without waiting; its streams go to files in the given folder.
int start_render(const std::vector<std::string>& args, const std::string& log_dir);

// Starts any program, found on PATH when the name has no slash, with extra environment
// entries ("NAME=value"); its streams go to files in the given folder.
int start_program(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, const std::string& log_dir);

// Waits for a started child.
ProcessResult wait_render(int pid, const std::string& log_dir);

// A sound file's header and its samples as floats, interleaved.
struct Sound {
  int format;  // libsndfile SF_FORMAT_* bits
  int channels;
  int sample_rate;
  std::vector<float> samples;
  int64_t frames() const { return channels ? static_cast<int64_t>(samples.size()) / channels : 0; }
};

// A mono float WAV at 44.1 kHz of a decaying 98 Hz sawtooth, frames long: the envelope follower
// and the LFO both move the pedal. The input the agreement tests give renderer and plug-ins alike.
Sound decaying_sawtooth(size_t frames);

// Writes a sound file; false when the library refuses.
bool write_sound(const std::string& path, const Sound& s);

// Reads a whole sound file; false when the library cannot open it.
bool read_sound(const std::string& path, Sound* s);

// A fresh folder under the system's temporary folder, removed with its files at destruction.
struct ScratchDir {
  std::string path;
  ScratchDir();
  ~ScratchDir();
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::vector<std::string> list() const;  // file names, sorted, hidden ones included
};

// The number of lines in a text (a final line without a newline counts).
int line_count(const std::string& text);

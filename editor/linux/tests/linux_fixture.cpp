#include "editor/linux/tests/linux_fixture.h"

#include <dirent.h>
#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

void record(void* user_data, char kind, uint32_t index, float value) {
  static_cast<Recorder*>(user_data)->calls.push_back({kind, index, std::bit_cast<uint32_t>(value), pthread_self()});
}

void handle(Editor* editor, void* user_data, const char* text) {
  Recorder* recorder = static_cast<Recorder*>(user_data);
  if (recorder->on_text) recorder->on_text(editor, text);
  std::lock_guard<std::mutex> hold(recorder->lock);
  recorder->texts.emplace_back(text);
  recorder->changed.notify_all();
}

// The preset handler's texts are recorded with "preset " before them.
void handle_preset(Editor* editor, void* user_data, const char* text) { handle(editor, user_data, ("preset " + std::string(text)).c_str()); }

int count_entries(const char* folder) {
  DIR* dir = opendir(folder);
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  closedir(dir);
  return count;
}

int marker = 0;

// Looks without reaping: a zombie the editor forgot must stay visible to the next look.
bool has_children() {
  siginfo_t info{};
  return !(waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD);
}

}  // namespace

EditorCallbacks recorder_callbacks(Recorder* recorder) {
  EditorCallbacks callbacks{};
  callbacks.user_data = recorder;
  callbacks.format_name = "test";
  callbacks.get_loader_dir = [](void* r) { return static_cast<Recorder*>(r)->loader_dir.c_str(); };
  callbacks.get_resources_dir = [](void* r) { return static_cast<Recorder*>(r)->resources_dir.c_str(); };
  callbacks.param_begin = [](void* r, uint32_t i, float v) { record(r, 'b', i, v); };
  callbacks.param_set = [](void* r, uint32_t i, float v) { record(r, 's', i, v); };
  callbacks.param_end = [](void* r, uint32_t i, float v) { record(r, 'e', i, v); };
  return callbacks;
}

EditorMessageHandler recorder_handler(Recorder* recorder) { return EditorMessageHandler{recorder, handle, handle_preset}; }

Editor* open_fake(Recorder* recorder, const std::string& mode, uintptr_t parent) {
  recorder->resources_dir = "/yawpa-tests/" + mode;
  const EditorCallbacks callbacks = recorder_callbacks(recorder);
  const EditorMessageHandler handler = recorder_handler(recorder);
  return editor_create(parent != 0, reinterpret_cast<void*>(parent), &callbacks, &handler, 700, 677, 36);
}

void fake(Editor* editor, const std::string& command) { editor_send_text(editor, ("fake " + command).c_str()); }

int wait_text(Recorder* recorder, const std::string& text, size_t from) {
  std::unique_lock<std::mutex> hold(recorder->lock);
  int found = -1;
  recorder->changed.wait_for(hold, std::chrono::seconds(10), [&] {
    for (size_t i = from; i < recorder->texts.size(); ++i)
      if (recorder->texts[i] == text) return found = int(i), true;
    return false;
  });
  return found;
}

int sync_fake(Editor* editor, Recorder* recorder) {
  const std::string name = "sync " + std::to_string(++marker);
  fake(editor, "say m " + name);
  return wait_text(recorder, name);
}

std::vector<std::string> texts_since(Recorder* recorder, size_t from) {
  std::lock_guard<std::mutex> hold(recorder->lock);
  if (from >= recorder->texts.size()) return {};
  return std::vector<std::string>(recorder->texts.begin() + long(from), recorder->texts.end());
}

Census take_census() { return Census{count_entries("/proc/self/fd"), count_entries("/proc/self/task"), has_children()}; }

Census settled_census(const Census& before) {
  Census now = take_census();
  for (int i = 0; i < 200; ++i) {
    if (now.descriptors == before.descriptors && now.threads == before.threads && now.children == before.children) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = take_census();
  }
  return now;
}

Census baseline_census() {
  Census least = take_census();
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Census now = take_census();
    least.descriptors = now.descriptors < least.descriptors ? now.descriptors : least.descriptors;
    least.threads = now.threads < least.threads ? now.threads : least.threads;
    least.children = least.children && now.children;
  }
  return least;
}

bool wait_no_children() {
  for (int i = 0; i < 1000; ++i) {
    if (!has_children()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string hex8(uint32_t bits) {
  char text[9];
  snprintf(text, sizeof text, "%08x", bits);
  return text;
}

// The Editor on Linux: creation, the host's calls and teardown (see editor_linux.h).
#include "editor/linux/editor_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "editor/linux/helper_line.h"
#include "editor/utf8.h"

namespace {

// Parameters beyond this are refused: a "g" answer writes one line for each.
constexpr uint64_t MAX_PARAMETERS = 65536;

std::atomic<int> ready_timeout_ms{EDITOR_READY_TIMEOUT_MS};
std::atomic<int> exit_grace_ms{EDITOR_EXIT_GRACE_MS};

bool side_ok(int32_t side) { return side >= 1 && side <= EDITOR_MAX_SIDE; }

// folder + "/" + name as a new string; null without a folder.
char* path_in(const char* folder, const char* name) {
  if (folder == nullptr) return nullptr;
  const size_t size = strlen(folder) + 1 + strlen(name) + 1;
  char* path = static_cast<char*>(malloc(size));
  if (path != nullptr) snprintf(path, size, "%s/%s", folder, name);
  return path;
}

// The command line of the design: --socket FD --parent XID --page PATH --size W H.
struct ProcessArguments {
  char socket[16];
  char parent[24];
  char width[16];
  char height[16];
  char* argv[11];
};

void fill_arguments(ProcessArguments* args, char* program, char* page, uintptr_t parent, int32_t width,
                    int32_t height) {
  snprintf(args->socket, sizeof args->socket, "%d", CHILD_SOCKET_FD);
  snprintf(args->parent, sizeof args->parent, "%llu", static_cast<unsigned long long>(parent));
  snprintf(args->width, sizeof args->width, "%d", int(width));
  snprintf(args->height, sizeof args->height, "%d", int(height));
  char* const argv[11] = {program, const_cast<char*>("--socket"), args->socket, const_cast<char*>("--parent"),
                          args->parent, const_cast<char*>("--page"), page, const_cast<char*>("--size"),
                          args->width, args->height, nullptr};
  memcpy(args->argv, argv, sizeof argv);
}

bool init_start_signal(Editor* editor) {
  pthread_condattr_t attributes;
  if (pthread_condattr_init(&attributes) != 0) return false;
  const bool ok = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
                  pthread_cond_init(&editor->start_changed, &attributes) == 0;
  pthread_condattr_destroy(&attributes);
  if (ok && pthread_mutex_init(&editor->start_lock, nullptr) == 0) {
    editor->start_signal_made = 1;
    return true;
  }
  if (ok) pthread_cond_destroy(&editor->start_changed);
  return false;
}

// Every part of the Editor that needs no process: cache, queues, descriptors, signals.
// Each step leaves its field set only when it succeeded, so that editor_free undoes exactly
// what was done.
bool init_parts(Editor* editor, uint32_t parameter_count) {
  editor->parameter_count = parameter_count;
  editor->values = static_cast<std::atomic<uint32_t>*>(calloc(parameter_count, sizeof(std::atomic<uint32_t>)));
  if (editor->values == nullptr || !outbox_init(&editor->outbox, parameter_count, editor->values)) return false;
  if (!gesture_queue_init(&editor->gestures)) return false;
  editor->kick_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (editor->kick_fd < 0 || !init_start_signal(editor)) return false;
  editor->start = EDITOR_STARTING;
  return true;
}

// Starts the process on one end of a new socket pair and keeps the other, non-blocking.
bool start_process(Editor* editor, char* program, char* page, uintptr_t parent) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  editor->socket_fd = ends[0];
  ProcessArguments args;
  fill_arguments(&args, program, page, parent, editor->width, editor->height);
  const bool started = fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0 && child_spawn(&editor->child, program, args.argv, ends[1]);
  close(ends[1]);
  return started;
}

timespec deadline_after(int ms) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += long(ms % 1000) * 1000000;
  if (t.tv_nsec >= 1000000000) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000;
  }
  return t;
}

bool wait_ready(Editor* editor) {
  const timespec deadline = deadline_after(ready_timeout_ms.load());
  pthread_mutex_lock(&editor->start_lock);
  while (editor->start == EDITOR_STARTING)
    if (pthread_cond_timedwait(&editor->start_changed, &editor->start_lock, &deadline) == ETIMEDOUT) break;
  const bool ready = editor->start == EDITOR_READY;
  pthread_mutex_unlock(&editor->start_lock);
  return ready;
}

// The courtesy "q" before the end of file that means the same; skipped when the process is
// gone or a line was left half-written (the "q" would join it).
void say_quit(Editor* editor) {
  if (editor->child.pid == 0 || editor->line_cut) return;
  send(editor->socket_fd, "q\n", 2, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void stop_reader(Editor* editor) {
  if (!editor->reader_started) return;
  editor->stop_requested.store(1);
  editor_kick(editor);
  pthread_join(editor->reader_thread, nullptr);
  editor->reader_started = 0;
}

// Ends the process within grace_ms (then kills it), joins the reader, closes and frees all.
void editor_free(Editor* editor, int grace_ms) {
  stop_reader(editor);
  if (editor->socket_fd >= 0) {
    say_quit(editor);
    shutdown(editor->socket_fd, SHUT_RDWR);
  }
  child_reap(&editor->child, grace_ms);
  if (editor->socket_fd >= 0) close(editor->socket_fd);
  if (editor->kick_fd >= 0) close(editor->kick_fd);
  if (editor->start_signal_made) {
    pthread_cond_destroy(&editor->start_changed);
    pthread_mutex_destroy(&editor->start_lock);
  }
  outbox_free(&editor->outbox);
  gesture_queue_free(&editor->gestures);
  free(editor->values);
  free(editor);
}

bool arguments_ok(uint8_t is_child, uintptr_t parent, const EditorCallbacks* callbacks, int32_t width,
                  int32_t height, uint64_t parameter_count) {
  if (callbacks == nullptr || callbacks->get_loader_dir == nullptr || callbacks->get_resources_dir == nullptr)
    return false;
  if (is_child && (parent == 0 || parent > 0xFFFFFFFFu)) return false;
  return side_ok(width) && side_ok(height) && parameter_count >= 1 && parameter_count <= MAX_PARAMETERS;
}

}  // namespace

uint32_t editor_linux_get_all_answers(const Editor* editor) {
  return editor->outbox.answers_taken.load(std::memory_order_relaxed);
}

void editor_linux_set_timeouts(int ready_ms, int grace_ms) {
  ready_timeout_ms.store(ready_ms);
  exit_grace_ms.store(grace_ms);
}

Editor* editor_create(uint8_t is_child, void* parent, const EditorCallbacks* callbacks,
                      const EditorMessageHandler* message_handler, int32_t width, int32_t height,
                      uint64_t parameter_count) {
  const uintptr_t parent_window = is_child ? reinterpret_cast<uintptr_t>(parent) : 0;
  if (!arguments_ok(is_child, parent_window, callbacks, width, height, parameter_count)) return nullptr;
  const char* resources = callbacks->get_resources_dir(callbacks->user_data);
  if (resources == nullptr || !utf8_valid(resources, strlen(resources))) return nullptr;
  char* program = path_in(callbacks->get_loader_dir(callbacks->user_data), EDITOR_PROCESS_NAME);
  char* page = path_in(resources, "index.html");
  Editor* editor = program != nullptr && page != nullptr ? static_cast<Editor*>(calloc(1, sizeof(Editor))) : nullptr;
  if (editor == nullptr) {
    free(program);
    free(page);
    return nullptr;
  }
  editor->socket_fd = -1;
  editor->kick_fd = -1;
  editor->child = ChildProcess{0, -1};
  editor->callbacks = *callbacks;
  if (message_handler != nullptr) editor->message_handler = *message_handler;
  editor->width = width;
  editor->height = height;
  editor->exit_grace_ms = exit_grace_ms.load();
  bool started = init_parts(editor, uint32_t(parameter_count)) && start_process(editor, program, page, parent_window);
  free(program);
  free(page);
  if (started) {
    editor->reader_started = pthread_create(&editor->reader_thread, nullptr, editor_reader_main, editor) == 0;
    started = editor->reader_started && wait_ready(editor);
  }
  if (!started) {
    // Whatever the process is doing, it has had its chance: no grace.
    editor_free(editor, 0);
    return nullptr;
  }
  return editor;
}

void editor_set_value(Editor* editor, uint64_t index, float value) {
  if (editor == nullptr || index >= editor->parameter_count) return;
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  editor->values[index].store(bits, std::memory_order_relaxed);
  outbox_put_value(&editor->outbox, uint32_t(index), bits);
  editor_kick(editor);
}

void editor_send_text(Editor* editor, const char* text) {
  if (editor == nullptr || text == nullptr) return;
  const size_t length = strlen(text);
  if (!utf8_valid(text, length) || !outbox_put_text(&editor->outbox, text, length)) return;
  editor_kick(editor);
}

void editor_send_preset(Editor* editor, const char* text) {
  if (editor == nullptr || text == nullptr) return;
  const size_t length = strlen(text);
  if (!utf8_valid(text, length) || !outbox_put_preset(&editor->outbox, text, length)) return;
  editor_kick(editor);
}

void editor_idle(Editor* editor) {
  if (editor == nullptr) return;
  gesture_queue_clear_wake(&editor->gestures);
  typedef void (*ParamCallback)(void* user_data, uint32_t index, float value);
  const ParamCallback callback_for[] = {nullptr, editor->callbacks.param_begin, editor->callbacks.param_set,
                                        editor->callbacks.param_end};
  // One at a time: a callback that runs the host's loop, and with it editor_idle again, takes
  // the next gesture rather than repeating or overtaking one.
  Gesture gesture;
  while (gesture_queue_pop(&editor->gestures, &gesture)) {
    const ParamCallback callback = callback_for[gesture.kind];
    if (callback != nullptr) callback(editor->callbacks.user_data, gesture.index, std::bit_cast<float>(gesture.bits));
  }
}

int editor_wake_fd(const Editor* editor) { return editor != nullptr ? editor->gestures.wake_fd : -1; }

void* editor_web_window(const Editor* editor) {
  return editor != nullptr ? reinterpret_cast<void*>(editor->web_window) : nullptr;
}

void editor_set_size(Editor* editor, int32_t width, int32_t height) {
  if (editor == nullptr || !side_ok(width) || !side_ok(height)) return;
  editor->width = width;
  editor->height = height;
  outbox_put_size(&editor->outbox, width, height);
  editor_kick(editor);
}

bool editor_get_size(const Editor* editor, int32_t* width, int32_t* height) {
  if (editor == nullptr) return false;
  *width = editor->width;
  *height = editor->height;
  return true;
}

void editor_set_scale(Editor* editor, double scale) {
  uint32_t mille = 0;
  if (editor == nullptr || !helper_line_scale_mille(scale, &mille)) return;
  outbox_put_scale(&editor->outbox, mille);
  editor_kick(editor);
}

void editor_destroy(Editor* editor) {
  if (editor != nullptr) editor_free(editor, editor->exit_grace_ms);
}

// The reader thread of the Linux editor (see editor_linux.h): one poll loop over the socket and
// the kick descriptor, reading and acting on the process's lines, writing the outbox's.
#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cstdint>

#include "editor/linux/editor_linux.h"
#include "editor/linux/helper_line.h"
#include "editor/page_message.h"
#include "editor/linux/process_line.h"

namespace {

constexpr size_t READ_CHUNK = 16384;

struct ReaderState {
  Editor* editor;
  HelperLineReader lines;
  OutLine out;
  uint8_t closed;  // end of file or a broken socket: the process is gone or going
};

void drain_kick(Editor* editor) {
  uint64_t count = 0;
  (void)!read(editor->kick_fd, &count, sizeof count);
}

void set_start(Editor* editor, EditorStart start, uintptr_t window) {
  pthread_mutex_lock(&editor->start_lock);
  if (editor->start == EDITOR_STARTING) {
    editor->web_window = window;
    editor->start = start;
    pthread_cond_broadcast(&editor->start_changed);
  }
  pthread_mutex_unlock(&editor->start_lock);
}

void dispatch_page_text(Editor* editor, const char* text) {
  const PageMessage message = page_message_parse(text, editor->parameter_count);
  switch (message.kind) {
    case PAGE_MESSAGE_BEGIN:
    case PAGE_MESSAGE_SET:
    case PAGE_MESSAGE_END:
      editor->values[message.index].store(message.bits, std::memory_order_relaxed);
      gesture_queue_push(&editor->gestures, Gesture{message.kind, message.index, message.bits});
      return;
    case PAGE_MESSAGE_GET_ALL:
      outbox_put_all_values(&editor->outbox);
      return;
    case PAGE_MESSAGE_TEXT:
      if (editor->message_handler.handler != nullptr)
        editor->message_handler.handler(editor, editor->message_handler.user_data, message.text);
      return;
    case PAGE_MESSAGE_PRESET:
      if (editor->message_handler.preset_handler != nullptr)
        editor->message_handler.preset_handler(editor, editor->message_handler.user_data, message.text);
      return;
    case PAGE_MESSAGE_KEY:  // the editor process hands keys to the host's window itself
    case PAGE_MESSAGE_IGNORED:
      return;
  }
}

// Once teardown has begun nothing more is acted on: no handler runs after editor_destroy.
void on_line(void* user_data, const char* line, size_t length) {
  Editor* editor = static_cast<Editor*>(user_data);
  if (editor->stop_requested.load()) return;
  const ProcessLine parsed = process_line_parse(line, length);
  if (parsed.kind == PROCESS_LINE_READY) set_start(editor, EDITOR_READY, parsed.window);
  else if (parsed.kind == PROCESS_LINE_PAGE) dispatch_page_text(editor, parsed.text);
}

// The process is gone or has stopped listening: nothing more will be written or read, it is
// reaped, and a start-up that waits for it fails.
void on_closed(ReaderState* state) {
  Editor* editor = state->editor;
  state->closed = 1;
  outbox_close(&editor->outbox);
  outbox_line_free(&state->out);
  set_start(editor, EDITOR_FAILED, 0);
  shutdown(editor->socket_fd, SHUT_RDWR);
  child_reap(&editor->child, editor->exit_grace_ms);
}

// False at end of file or on an error that ends the stream.
bool read_some(ReaderState* state) {
  char chunk[READ_CHUNK];
  const ssize_t got = recv(state->editor->socket_fd, chunk, sizeof chunk, MSG_DONTWAIT);
  if (got > 0) {
    helper_line_reader_feed(&state->lines, chunk, size_t(got), on_line, state->editor);
    return true;
  }
  return got < 0 && (errno == EAGAIN || errno == EINTR);
}

// Writes lines until the outbox is empty or the socket is full. MSG_NOSIGNAL: a process that
// has gone must not raise SIGPIPE in the host. False when the socket is broken.
bool flush_out(ReaderState* state) {
  for (;;) {
    if (state->out.size == 0 && !outbox_take(&state->editor->outbox, &state->out)) return true;
    const ssize_t sent = send(state->editor->socket_fd, state->out.data + state->out.sent,
                              state->out.size - state->out.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) return errno == EAGAIN || errno == EINTR;
    state->out.sent += size_t(sent);
    if (state->out.sent < state->out.size) return true;
    outbox_line_free(&state->out);
  }
}

// One wait: false when the loop must end (teardown, or poll itself failing).
bool serve_once(ReaderState* state) {
  Editor* editor = state->editor;
  if (!state->closed && !flush_out(state)) on_closed(state);
  const short socket_events = short(POLLIN | (state->out.size != 0 ? POLLOUT : 0));
  pollfd fds[2] = {{editor->kick_fd, POLLIN, 0}, {state->closed ? -1 : editor->socket_fd, socket_events, 0}};
  if (poll(fds, 2, -1) < 0) return errno == EINTR;
  if (fds[0].revents & POLLIN) drain_kick(editor);
  if (editor->stop_requested.load()) return false;
  if (!state->closed && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) && !read_some(state)) on_closed(state);
  return true;
}

}  // namespace

void editor_kick(Editor* editor) {
  const uint64_t one = 1;
  (void)!write(editor->kick_fd, &one, sizeof one);
}

void* editor_reader_main(void* arg) {
  ReaderState state{static_cast<Editor*>(arg), {}, {}, 0};
  helper_line_reader_init(&state.lines, HELPER_LINE_LIMIT);
  while (serve_once(&state)) {
  }
  // A loop that ended on a failing poll must not leave start-up waiting for its time-out.
  set_start(state.editor, EDITOR_FAILED, 0);
  state.editor->line_cut = state.out.sent != 0;
  outbox_line_free(&state.out);
  helper_line_reader_free(&state.lines);
  return nullptr;
}

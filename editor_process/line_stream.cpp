// The socket to the plug-in (see line_stream.h). The socket may be shared with nobody else's
// file status flags, so every call says MSG_DONTWAIT itself instead of setting O_NONBLOCK;
// MSG_NOSIGNAL keeps a vanished plug-in from killing the process with SIGPIPE.
#include "editor_process/line_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bytes read from the socket per wake-up: the main loop goes on with the page in between.
constexpr size_t READ_CHUNK = 64 * 1024;

// Ends both watches (removing the one being dispatched is allowed) and tells the owner once.
void report_closed(LineStream* stream) {
  if (stream->closed) return;
  stream->closed = true;
  if (stream->input_source) g_source_remove(stream->input_source);
  if (stream->output_source) g_source_remove(stream->output_source);
  stream->input_source = stream->output_source = 0;
  stream->on_closed(stream->user_data);
}

// Writes queued bytes until the queue is empty or the socket is full. False on an error.
bool flush(LineStream* stream) {
  while (stream->queue_start < stream->queue_end) {
    const ssize_t n = send(stream->fd, stream->queue + stream->queue_start, stream->queue_end - stream->queue_start,
                           MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      stream->queue_start += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  stream->queue_start = stream->queue_end = 0;
  return true;
}

gboolean on_writable(gint, GIOCondition, gpointer user_data);

// Flushes, and watches for room while bytes remain.
void flush_or_wait(LineStream* stream) {
  if (!flush(stream)) {
    report_closed(stream);
    return;
  }
  const bool waiting = stream->queue_start < stream->queue_end;
  if (waiting && stream->output_source == 0)
    stream->output_source = g_unix_fd_add(stream->fd, G_IO_OUT, on_writable, stream);
  if (!waiting && stream->output_source != 0) {
    g_source_remove(stream->output_source);
    stream->output_source = 0;
  }
}

gboolean on_writable(gint, GIOCondition, gpointer user_data) {
  LineStream* stream = static_cast<LineStream*>(user_data);
  if (!flush(stream)) {
    report_closed(stream);
    return G_SOURCE_REMOVE;
  }
  if (stream->queue_start < stream->queue_end) return G_SOURCE_CONTINUE;
  stream->output_source = 0;
  return G_SOURCE_REMOVE;
}

gboolean on_readable(gint, GIOCondition, gpointer user_data) {
  LineStream* stream = static_cast<LineStream*>(user_data);
  char chunk[READ_CHUNK];
  ssize_t n = recv(stream->fd, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
  if (n <= 0) {
    report_closed(stream);
    return G_SOURCE_REMOVE;
  }
  // A reader that runs out of memory drops the line in progress and goes on: one lost line.
  helper_line_reader_feed(&stream->reader, chunk, size_t(n), stream->on_line, stream->user_data);
  return stream->closed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Makes room for extra more bytes at the queue's end; false when it may not or cannot grow.
bool reserve(LineStream* stream, size_t extra) {
  const size_t waiting = stream->queue_end - stream->queue_start;
  if (extra > LINE_STREAM_QUEUE_LIMIT - waiting) return false;
  if (stream->queue_end + extra <= stream->queue_capacity) return true;
  if (stream->queue_start > 0) {
    memmove(stream->queue, stream->queue + stream->queue_start, waiting);
    stream->queue_start = 0;
    stream->queue_end = waiting;
    if (waiting + extra <= stream->queue_capacity) return true;
  }
  size_t capacity = stream->queue_capacity ? stream->queue_capacity : 4096;
  while (capacity < waiting + extra) capacity *= 2;
  char* grown = static_cast<char*>(realloc(stream->queue, capacity));
  if (grown == nullptr) return false;
  stream->queue = grown;
  stream->queue_capacity = capacity;
  return true;
}

}  // namespace

void line_stream_open(LineStream* stream, int fd, LineStreamLineFn on_line, LineStreamClosedFn on_closed,
                      void* user_data) {
  *stream = LineStream{};
  stream->fd = fd;
  helper_line_reader_init(&stream->reader, HELPER_LINE_LIMIT);
  stream->on_line = on_line;
  stream->on_closed = on_closed;
  stream->user_data = user_data;
  stream->input_source = g_unix_fd_add(fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_readable, stream);
}

bool line_stream_send(LineStream* stream, char letter, const char* text, size_t length) {
  if (stream->closed) return false;
  const size_t escaped = helper_line_escaped_size(text, length);
  if (escaped > HELPER_LINE_LIMIT - 2) return false;
  if (!reserve(stream, escaped + 3)) return false;
  char* out = stream->queue + stream->queue_end;
  out[0] = letter;
  out[1] = ' ';
  helper_line_escape(out + 2, text, length);
  out[escaped + 2] = '\n';
  stream->queue_end += escaped + 3;
  flush_or_wait(stream);
  return true;
}

void line_stream_close(LineStream* stream) {
  if (stream->input_source) g_source_remove(stream->input_source);
  if (stream->output_source) g_source_remove(stream->output_source);
  stream->input_source = stream->output_source = 0;
  stream->closed = true;
  if (stream->fd >= 0) close(stream->fd);
  stream->fd = -1;
  helper_line_reader_free(&stream->reader);
  free(stream->queue);
  stream->queue = nullptr;
  stream->queue_start = stream->queue_end = stream->queue_capacity = 0;
}

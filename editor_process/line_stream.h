// The editor process's end of the socket to the plug-in, driven by the GTK main loop: lines in
// through a GLib watch for input, lines out through a queue that is flushed as far as the
// socket takes it and then whenever it becomes writable. Nothing here ever blocks the main
// loop, and a plug-in that stops reading costs at most LINE_STREAM_QUEUE_LIMIT bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include <glib.h>

#include "editor/linux/helper_line.h"

// The most bytes waiting to be written; a line that does not fit is dropped whole. Room for
// the longest line the plug-in's reader accepts, and more.
constexpr size_t LINE_STREAM_QUEUE_LIMIT = size_t(64) << 20;

// A whole decoded line from the plug-in (line[length] is NUL; the line may hold more). [main thread]
typedef void (*LineStreamLineFn)(void* user_data, const char* line, size_t length);
// End of file or an error on the socket; called once, and nothing arrives after. [main thread]
typedef void (*LineStreamClosedFn)(void* user_data);

struct LineStream {
  int fd;                   // the socket, owned
  HelperLineReader reader;  // the plug-in's lines as they arrive
  char* queue;              // bytes waiting to be written, from queue_start to queue_end
  size_t queue_start;
  size_t queue_end;
  size_t queue_capacity;
  guint input_source;       // the input watch, 0 once closed
  guint output_source;      // the writable watch while the queue is not empty, else 0
  bool closed;              // true after end of file or an error
  LineStreamLineFn on_line;
  LineStreamClosedFn on_closed;
  void* user_data;
};

// Starts watching fd (a connected stream socket, now owned by the stream) on the default
// main context. [main thread]
void line_stream_open(LineStream* stream, int fd, LineStreamLineFn on_line, LineStreamClosedFn on_closed,
                      void* user_data);

// Queues the line letter, ' ', text[0..length) escaped, '\n', and writes what the socket
// takes now. False when it was dropped: the stream is closed, the line is longer than the
// plug-in's reader accepts, the queue is full or memory ran out. [main thread]
bool line_stream_send(LineStream* stream, char letter, const char* text, size_t length);

// Removes the watches, closes the socket and frees the buffers. [main thread]
void line_stream_close(LineStream* stream);

// The page's gestures on their way from the reader thread to the host thread on Linux. The
// reader thread queues them and makes wake_fd readable; editor_idle, on the host UI thread,
// empties wake_fd and runs them as the adapter's callbacks, one at a time, in order.
#pragma once

#if defined(__linux__)

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "editor/page_message.h"

// Gestures that may wait for a host that does not call editor_idle.
constexpr size_t GESTURE_QUEUE_CAPACITY = 4096;

struct Gesture {
  PageMessageKind kind;  // PAGE_MESSAGE_BEGIN, _SET or _END
  uint32_t index;
  uint32_t bits;
};

struct GestureQueue {
  pthread_mutex_t lock;
  Gesture* ring;  // GESTURE_QUEUE_CAPACITY entries
  size_t first;
  size_t count;
  int wake_fd;    // eventfd, non-blocking, close-on-exec
};

// An empty queue with its descriptor; false when either could not be had. [host UI thread]
bool gesture_queue_init(GestureQueue* queue);
void gesture_queue_free(GestureQueue* queue);  // [host UI thread, no other thread using it]

// Queues a gesture and makes wake_fd readable. A full queue lets a set replace the last
// queued set of the same parameter and drops everything else: a host that stopped calling
// idle loses gestures, never memory. [reader thread]
void gesture_queue_push(GestureQueue* queue, Gesture gesture);

// Empties wake_fd; a gesture pushed later makes it readable again. [host UI thread]
void gesture_queue_clear_wake(GestureQueue* queue);

// Takes the oldest gesture; false when none waits. [host UI thread]
bool gesture_queue_pop(GestureQueue* queue, Gesture* gesture);

#endif  // __linux__

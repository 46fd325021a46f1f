// The gesture queue (see editor_linux_gestures.h).
#include "editor/linux/editor_linux_gestures.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

Gesture* last_of(GestureQueue* queue) {
  return &queue->ring[(queue->first + queue->count - 1) % GESTURE_QUEUE_CAPACITY];
}

// Where a gesture goes, or null when it is dropped.
Gesture* place_for(GestureQueue* queue, const Gesture& gesture) {
  if (queue->count < GESTURE_QUEUE_CAPACITY)
    return &queue->ring[(queue->first + queue->count++) % GESTURE_QUEUE_CAPACITY];
  Gesture* last = last_of(queue);
  if (gesture.kind == PAGE_MESSAGE_SET && last->kind == PAGE_MESSAGE_SET && last->index == gesture.index) return last;
  return nullptr;
}

}  // namespace

bool gesture_queue_init(GestureQueue* queue) {
  *queue = GestureQueue{};
  queue->wake_fd = -1;
  queue->ring = static_cast<Gesture*>(calloc(GESTURE_QUEUE_CAPACITY, sizeof(Gesture)));
  if (queue->ring == nullptr) return false;
  queue->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (queue->wake_fd >= 0 && pthread_mutex_init(&queue->lock, nullptr) == 0) return true;
  if (queue->wake_fd >= 0) close(queue->wake_fd);
  free(queue->ring);
  *queue = GestureQueue{};
  queue->wake_fd = -1;
  return false;
}

void gesture_queue_free(GestureQueue* queue) {
  if (queue->ring == nullptr) return;
  pthread_mutex_destroy(&queue->lock);
  close(queue->wake_fd);
  free(queue->ring);
  *queue = GestureQueue{};
  queue->wake_fd = -1;
}

void gesture_queue_push(GestureQueue* queue, Gesture gesture) {
  pthread_mutex_lock(&queue->lock);
  Gesture* place = place_for(queue, gesture);
  if (place != nullptr) *place = gesture;
  pthread_mutex_unlock(&queue->lock);
  if (place == nullptr) return;
  const uint64_t one = 1;
  // Cannot fill: the counter would need 2^64 - 2 pushes without an idle.
  (void)!write(queue->wake_fd, &one, sizeof one);
}

void gesture_queue_clear_wake(GestureQueue* queue) {
  uint64_t count = 0;
  (void)!read(queue->wake_fd, &count, sizeof count);
}

bool gesture_queue_pop(GestureQueue* queue, Gesture* gesture) {
  pthread_mutex_lock(&queue->lock);
  const bool any = queue->count > 0;
  if (any) {
    *gesture = queue->ring[queue->first];
    queue->first = (queue->first + 1) % GESTURE_QUEUE_CAPACITY;
    --queue->count;
  }
  pthread_mutex_unlock(&queue->lock);
  return any;
}

// The gesture queue alone: order, the wake descriptor, and what a host that stops calling
// idle loses once the queue is full (gestures, never memory).
#include <gtest/gtest.h>
#include <poll.h>

#include <vector>

#include "editor/linux/editor_linux_gestures.h"

namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

std::vector<Gesture> pop_all(GestureQueue* queue) {
  std::vector<Gesture> out;
  Gesture g{};
  while (gesture_queue_pop(queue, &g)) out.push_back(g);
  return out;
}

TEST(GestureQueue, KeepsOrderWakesAndDropsOnlyOnceFull) {
  GestureQueue queue;
  ASSERT_TRUE(gesture_queue_init(&queue));
  EXPECT_FALSE(readable(queue.wake_fd));
  gesture_queue_push(&queue, Gesture{PAGE_MESSAGE_BEGIN, 1, 10});
  EXPECT_TRUE(readable(queue.wake_fd));
  gesture_queue_clear_wake(&queue);
  EXPECT_FALSE(readable(queue.wake_fd));
  for (uint32_t i = 1; i < GESTURE_QUEUE_CAPACITY; ++i) gesture_queue_push(&queue, Gesture{PAGE_MESSAGE_SET, 1, 10 + i});
  // Full: a set of the same parameter replaces the last one, anything else is dropped.
  gesture_queue_push(&queue, Gesture{PAGE_MESSAGE_SET, 1, 99999});
  gesture_queue_push(&queue, Gesture{PAGE_MESSAGE_SET, 2, 5});
  gesture_queue_push(&queue, Gesture{PAGE_MESSAGE_END, 1, 6});
  const std::vector<Gesture> got = pop_all(&queue);
  ASSERT_EQ(got.size(), GESTURE_QUEUE_CAPACITY);
  EXPECT_EQ(got.front().kind, PAGE_MESSAGE_BEGIN);
  for (size_t i = 1; i + 1 < got.size(); ++i) EXPECT_EQ(got[i].bits, 10 + i) << i;
  EXPECT_EQ(got.back().kind, PAGE_MESSAGE_SET);
  EXPECT_EQ(got.back().bits, 99999u);
  gesture_queue_push(&queue, Gesture{PAGE_MESSAGE_END, 1, 7});  // room again, and across the ring's end
  ASSERT_EQ(pop_all(&queue).size(), 1u);
  gesture_queue_free(&queue);
}

}  // namespace

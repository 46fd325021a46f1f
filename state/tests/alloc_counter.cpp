/*
 * Wraps the C allocator in four functions that count through the shared g_counter and refuse one
 * chosen request. alloc_counter_start resets the counts before it redirects the state code's
 * allocations here. alloc_counter_stop ends the redirection first and then reads them.
 */
#include "alloc_counter.h"

#include <cstdlib>

#include "state/state_alloc.h"

namespace {

struct Counter {
  long calls;
  long fail_at;
  long live;
};

Counter g_counter;

// The count goes up before the comparison, so the first call is 1 and a fail_at of 0 matches none.
bool should_fail(Counter* c) { return ++c->calls == c->fail_at; }

void* counted_malloc(size_t size, void* context) {
  Counter* c = static_cast<Counter*>(context);
  if (should_fail(c)) return nullptr;
  void* p = std::malloc(size);
  if (p) ++c->live;
  return p;
}

void* counted_calloc(size_t count, size_t size, void* context) {
  Counter* c = static_cast<Counter*>(context);
  if (should_fail(c)) return nullptr;
  void* p = std::calloc(count, size);
  if (p) ++c->live;
  return p;
}

void* counted_realloc(void* ptr, size_t size, void* context) {
  Counter* c = static_cast<Counter*>(context);
  if (should_fail(c)) return nullptr;
  void* p = std::realloc(ptr, size);
  // Only a realloc from null adds a block.
  if (p && !ptr) ++c->live;
  return p;
}

void counted_free(void* ptr, void* context) {
  if (ptr) --static_cast<Counter*>(context)->live;
  std::free(ptr);
}

}  // namespace

void alloc_counter_start(long fail_at) {
  g_counter = {0, fail_at, 0};
  StateAllocator a = {counted_malloc, counted_calloc, counted_realloc, counted_free, &g_counter};
  state_alloc_redirect(&a);
}

AllocStats alloc_counter_stop() {
  state_alloc_redirect(nullptr);
  return {g_counter.calls, g_counter.live};
}

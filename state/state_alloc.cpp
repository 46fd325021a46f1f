// The state code's allocation functions: the C allocator unless a test redirected them.
#include "state/state_alloc.h"

#include <cstdlib>

namespace {

// Consulted only while g_redirected is set, so the normal path is a plain call.
StateAllocator g_redirect;
bool g_redirected = false;

}  // namespace

void state_alloc_redirect(const StateAllocator* allocator) {
  g_redirected = allocator != nullptr;
  if (allocator) g_redirect = *allocator;
}

void* state_malloc(size_t size) {
  return g_redirected ? g_redirect.malloc_fn(size, g_redirect.context) : std::malloc(size);
}

void* state_calloc(size_t count, size_t size) {
  return g_redirected ? g_redirect.calloc_fn(count, size, g_redirect.context) : std::calloc(count, size);
}

void* state_realloc(void* ptr, size_t size) {
  return g_redirected ? g_redirect.realloc_fn(ptr, size, g_redirect.context) : std::realloc(ptr, size);
}

void state_free(void* ptr) {
  if (g_redirected) {
    g_redirect.free_fn(ptr, g_redirect.context);
  } else {
    std::free(ptr);
  }
}

// The store's allocation functions: the C allocator unless a test redirected them.
#include "news/news_alloc.h"

#include <cstdlib>

namespace {

// Consulted only while g_redirected is set, so the normal path is a plain call.
NewsAllocator g_redirect;
bool g_redirected = false;

}  // namespace

void news_alloc_redirect(const NewsAllocator* allocator) {
  g_redirected = allocator != nullptr;
  if (allocator) g_redirect = *allocator;
}

void* news_malloc(size_t size) {
  return g_redirected ? g_redirect.malloc_fn(size, g_redirect.context) : std::malloc(size);
}

void news_free(void* ptr) {
  if (g_redirected) {
    g_redirect.free_fn(ptr, g_redirect.context);
  } else {
    std::free(ptr);
  }
}

// Every allocation the news store makes goes through these two functions: the store's paths,
// the records it reads and the replies it builds, and nothing else. By default they are the C
// allocator's; a test can redirect them (to fail the n-th allocation and count what is still
// live), which works the same on both targets.
#pragma once

#include <cstddef>

// A replacement allocator; both functions receive the record's context.
struct NewsAllocator {
  void* (*malloc_fn)(size_t size, void* context);  // like malloc
  void (*free_fn)(void* ptr, void* context);       // like free
  void* context;                                   // passed to each function
};

// Redirects the store's allocations to *allocator (copied), or back to the C allocator when
// allocator is null. [tests only; call while no store function runs on any thread]
void news_alloc_redirect(const NewsAllocator* allocator);

// The allocation functions the store uses. [any thread]
void* news_malloc(size_t size);
void news_free(void* ptr);

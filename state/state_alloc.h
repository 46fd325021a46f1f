// Every allocation the state code makes goes through these four functions. By default they
// are the C allocator's; a test can redirect them (for instance to fail the n-th allocation
// and count what is still live), which works the same on both targets, whereas replacing
// malloc itself only works on some platforms.
//
// Blocks the builders return are released by their callers with the C library's free, so a
// redirection must hand out memory that free accepts (wrap malloc, never replace it).
#pragma once

#include <cstddef>

// A replacement allocator; every function receives the record's context.
struct StateAllocator {
  void* (*malloc_fn)(size_t size, void* context);               // like malloc
  void* (*calloc_fn)(size_t count, size_t size, void* context);  // like calloc
  void* (*realloc_fn)(void* ptr, size_t size, void* context);    // like realloc
  void (*free_fn)(void* ptr, void* context);                     // like free
  void* context;                                                 // passed to each function
};

// Redirects the state code's allocations to *allocator (copied), or back to the C allocator
// when allocator is null. [tests only; call while no state function runs on any thread]
void state_alloc_redirect(const StateAllocator* allocator);

// The allocation functions the state code uses. [any thread]
void* state_malloc(size_t size);
void* state_calloc(size_t count, size_t size);
void* state_realloc(void* ptr, size_t size);
void state_free(void* ptr);

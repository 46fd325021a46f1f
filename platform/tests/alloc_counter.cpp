#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> armed{false};
std::atomic<long> counted{0};
}  // namespace

void alloc_counter_arm() {
  counted.store(0);
  armed.store(true);
}

long alloc_counter_disarm() {
  armed.store(false);
  return counted.load();
}

void alloc_counter_note() {
  if (armed.load(std::memory_order_relaxed)) counted.fetch_add(1, std::memory_order_relaxed);
}

#if defined(__linux__) && !YAWPA_ALLOC_COUNTER_SANITIZED
// glibc's own entry points stay reachable under these names, so the program's malloc (which a
// dlopened plug-in binds to as well) counts and forwards.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
  alloc_counter_note();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  alloc_counter_note();
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  alloc_counter_note();
  return __libc_realloc(p, n);
}
}
bool alloc_counter_replaces_malloc() { return true; }
#else
bool alloc_counter_replaces_malloc() { return false; }
#endif

#if !YAWPA_ALLOC_COUNTER_SANITIZED
// Our operator new takes its memory from malloc, so releasing it with free is right.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) {
  alloc_counter_note();
  if (void* p = std::malloc(n ? n : 1)) return p;
  std::abort();  // tests only: no exceptions to throw through
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#endif

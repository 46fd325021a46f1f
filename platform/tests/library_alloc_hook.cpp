// Windows: routes a loaded plug-in library's heap calls through the counter by rewriting its
// import table (see alloc_counter.h).
#include "alloc_counter.h"

#include <cstdint>
#include <cstring>

#include <windows.h>

namespace {
void* (*g_malloc)(size_t);
void* (*g_calloc)(size_t, size_t);
void* (*g_realloc)(void*, size_t);
void* (*g_aligned)(size_t, size_t);
LPVOID(WINAPI* g_heap_alloc)(HANDLE, DWORD, SIZE_T);
LPVOID(WINAPI* g_heap_realloc)(HANDLE, DWORD, LPVOID, SIZE_T);

void* counted_malloc(size_t n) {
  alloc_counter_note();
  return g_malloc(n);
}
void* counted_calloc(size_t c, size_t n) {
  alloc_counter_note();
  return g_calloc(c, n);
}
void* counted_realloc(void* p, size_t n) {
  alloc_counter_note();
  return g_realloc(p, n);
}
void* counted_aligned(size_t n, size_t a) {
  alloc_counter_note();
  return g_aligned(n, a);
}
LPVOID WINAPI counted_heap_alloc(HANDLE h, DWORD f, SIZE_T n) {
  alloc_counter_note();
  return g_heap_alloc(h, f, n);
}
LPVOID WINAPI counted_heap_realloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
  alloc_counter_note();
  return g_heap_realloc(h, f, p, n);
}

struct Hook {
  const char* name;
  void** original;
  void* replacement;
};

// Rewrites one import-table slot, remembering the function it pointed at.
void patch(void** slot, const Hook& hook) {
  DWORD old = 0;
  VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
  if (!*hook.original) *hook.original = *slot;
  *slot = hook.replacement;
  VirtualProtect(slot, sizeof(void*), old, &old);
}
}  // namespace

bool alloc_counter_attach_library(void* library) {
  const Hook hooks[] = {
      {"malloc", reinterpret_cast<void**>(&g_malloc), reinterpret_cast<void*>(counted_malloc)},
      {"calloc", reinterpret_cast<void**>(&g_calloc), reinterpret_cast<void*>(counted_calloc)},
      {"realloc", reinterpret_cast<void**>(&g_realloc), reinterpret_cast<void*>(counted_realloc)},
      {"_aligned_malloc", reinterpret_cast<void**>(&g_aligned), reinterpret_cast<void*>(counted_aligned)},
      {"HeapAlloc", reinterpret_cast<void**>(&g_heap_alloc), reinterpret_cast<void*>(counted_heap_alloc)},
      {"HeapReAlloc", reinterpret_cast<void**>(&g_heap_realloc), reinterpret_cast<void*>(counted_heap_realloc)},
  };
  auto* base = static_cast<uint8_t*>(library);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (!dir.VirtualAddress) return false;
  int patched = 0;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA64*>(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    auto* slots = reinterpret_cast<void**>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL64(names->u1.Ordinal)) continue;
      const char* name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData)->Name;
      for (const Hook& h : hooks) {
        if (strcmp(name, h.name) == 0) {
          patch(slots, h);
          ++patched;
        }
      }
    }
  }
  // A module that allocates at all imports malloc (the state block is built with it).
  return patched > 0 && g_malloc;
}


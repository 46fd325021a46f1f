// Counts heap allocations made by the loaded module while armed, to show that process()
// allocates nothing. Linux: the test program defines malloc and friends (over glibc's
// internal entry points) and exports them, so the dlopened module binds to them. Windows:
// the module links its C runtime statically but imports the heap functions from the system's
// C runtime DLL; the counter rewrites those entries of the module's import table.
#pragma once

struct HostModule;

// True when counting works in this build (not under a sanitizer, which owns malloc).
bool alloc_count_available();
// Routes the module's allocations through the counter (Windows); nothing to do on Linux.
// False when the module's import table could not be rewritten.
bool alloc_count_attach(HostModule* m);
void alloc_count_arm();
// Disarms and returns the allocations (malloc, calloc, realloc) seen while armed.
long alloc_count_disarm();

// A counting allocator for tests that prove a realtime path allocates nothing. A test arms the
// counter around the calls it checks and reads what was counted. Where this library can replace
// malloc itself (Linux without a sanitizer, whose runtime owns malloc), it does; elsewhere a test
// routes the allocator calls here its own way (link-time wrapping, an import-table hook) and
// calls alloc_counter_note from them. operator new is counted everywhere.
#pragma once

// Starts counting from zero. [test thread]
void alloc_counter_arm();

// Stops counting; returns the allocations seen while armed. [test thread]
long alloc_counter_disarm();

// Counts one allocation if armed. [any thread]
void alloc_counter_note();

// True when this library itself replaces malloc, calloc and realloc in this program.
bool alloc_counter_replaces_malloc();

#if defined(_WIN32)
// Windows: a plug-in library links its C runtime statically but imports the heap functions
// from the system's C runtime DLL; this rewrites those entries of the loaded library's import
// table so that they count. False when the table could not be rewritten. [test thread]
bool alloc_counter_attach_library(void* library);
#endif

#include "alloc_counter.h"

#include <cstddef>
#include <cstring>

#include "host.h"
#include "platform/tests/alloc_counter.h"

void alloc_count_arm() { alloc_counter_arm(); }

long alloc_count_disarm() { return alloc_counter_disarm(); }

#if YAWPA_VST3_COUNT_ALLOCATIONS && !defined(_WIN32)

// The shared counter replaces malloc in this program, and the module binds to it.
bool alloc_count_available() { return alloc_counter_replaces_malloc(); }
bool alloc_count_attach(HostModule*) { return true; }

#elif YAWPA_VST3_COUNT_ALLOCATIONS && defined(_WIN32)

bool alloc_count_available() { return true; }
bool alloc_count_attach(HostModule* m) { return alloc_counter_attach_library(m->library); }

#else

bool alloc_count_available() { return false; }
bool alloc_count_attach(HostModule*) { return false; }

#endif

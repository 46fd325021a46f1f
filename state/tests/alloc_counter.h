// Counts the state code's allocations and can make the n-th one fail, so that every failure
// path can be walked and checked for leaks on both targets.
#pragma once

struct AllocStats {
  long calls;  // malloc, calloc and realloc calls seen
  long live;   // blocks handed out and not yet freed through the state code
};

// Starts counting; the call numbered fail_at (1 for the first) fails, 0 for none.
void alloc_counter_start(long fail_at);

// Stops counting, restores the C allocator and reports what was seen.
AllocStats alloc_counter_stop();

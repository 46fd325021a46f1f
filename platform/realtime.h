// The few processor and operating-system facilities the plug-in adapters share: the floating-
// point mode bracket of an audio block, and the values lock that hands parameter sets between
// a host's state thread and its audio thread. Each platform difference sits behind one small
// function here (Windows and POSIX side by side), so the adapters have none.
#pragma once

#include <atomic>
#include <cstdint>

#include <xmmintrin.h>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sched.h>
#endif

// Gives up the rest of this thread's time slice. [any non-audio thread]
inline void platform_thread_yield() {
#if defined(_WIN32)
  SwitchToThread();
#else
  sched_yield();
#endif
}

// The processor's spin-wait hint. [any thread]
inline void platform_cpu_pause() { _mm_pause(); }

// Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of the SSE control register.
inline constexpr uint32_t PLATFORM_FTZ_DAZ_BITS = 0x8040u;

// Sets flush-to-zero and denormals-are-zero for an audio block; returns the previous control
// register for platform_fp_restore. [audio thread; realtime-safe]
inline uint32_t platform_fp_enter() {
  const uint32_t saved = _mm_getcsr();
  // Writing the register serialises the pipeline; hosts that already run with flush-to-zero
  // (most do) pay only the read.
  if ((saved & PLATFORM_FTZ_DAZ_BITS) != PLATFORM_FTZ_DAZ_BITS) _mm_setcsr(saved | PLATFORM_FTZ_DAZ_BITS);
  return saved;
}

// Puts the two mode bits back as they were, leaving every other bit of the register (flags
// raised during the block included) as the block left it. [audio thread; realtime-safe]
inline void platform_fp_restore(uint32_t saved) {
  // Where the host had both bits set, platform_fp_enter wrote nothing and nothing else writes
  // them: a second read of the register (slow, like every access to it) would find them so.
  if ((saved & PLATFORM_FTZ_DAZ_BITS) == PLATFORM_FTZ_DAZ_BITS) return;
  const uint32_t now = _mm_getcsr();
  if ((now & PLATFORM_FTZ_DAZ_BITS) != (saved & PLATFORM_FTZ_DAZ_BITS))
    _mm_setcsr((now & ~PLATFORM_FTZ_DAZ_BITS) | (saved & PLATFORM_FTZ_DAZ_BITS));
}

// The values lock: 0 free, 1 taken. Held only to copy 32 values.
using values_lock_t = std::atomic<uint32_t>;

// One attempt by atomic exchange; true when taken. The audio thread never tries more than
// once per parameter pass. [any thread; realtime-safe]
inline bool values_lock_try(values_lock_t* lock) {
  return lock->exchange(1, std::memory_order_acquire) == 0;
}

// Takes the lock from a state thread: 100 attempts with a pause hint between them, then a
// yield of the time slice before each further attempt. [state/UI thread; never the audio one]
inline void values_lock_acquire(values_lock_t* lock) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (values_lock_try(lock)) return;
    platform_cpu_pause();
  }
  while (!values_lock_try(lock)) platform_thread_yield();
}

// Releases by a store with release order: on x86 a plain store, where an exchange would be a
// locked instruction that waits for every store before it (a whole block of output) to be
// written out. [the thread holding the lock]
inline void values_lock_release(values_lock_t* lock) { lock->store(0, std::memory_order_release); }

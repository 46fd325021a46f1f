// The audio path allocates nothing. The test binary replaces the allocator with a counting
// one (operator new everywhere; malloc and friends too on Linux, where glibc lets a program
// interpose them) and runs every kind of block with the counter armed.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "dsp/engine.h"
#include "engine_fixture.h"

namespace {
std::atomic<bool> armed{false};
std::atomic<int> allocations{0};
void note() {
  if (armed.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#if defined(__linux__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* malloc(size_t n) {
  note();
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
  note();
  return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
  note();
  return __libc_realloc(p, n);
}
}
#endif

// Our operator new takes its memory from malloc, so releasing it with free is right.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(size_t n) {
  note();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

TEST(Realtime, ProcessingAndTransportAllocateNothing) {
  // The counter itself works: an allocation while armed is seen.
  armed = true;
  void* probe = ::operator new(16);  // a direct call: never elided
  armed = false;
  ::operator delete(probe);
  ASSERT_GE(allocations.exchange(0), 1);

  Engine e = make_engine(48000, {{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_ENV_ON, 1}, {PARAM_MID_ON, 1}});
  const std::vector<float> in = test_signal(48000);
  std::vector<float> out(in.size());
  TransportInfo t{};
  t.valid = TRANSPORT_ROLLING | TRANSPORT_TEMPO | TRANSPORT_POSITION;
  t.rolling = 1, t.tempo = 128;
  armed = true;
  for (uint32_t at = 0; at + 512 <= in.size(); at += 512) {
    t.position = at / 48000.0 * 128.0 / 60.0;
    engine_apply_transport(&e, &t);
    engine_set_parameter(&e, PARAM_LFO_WAVEFORM, 1.0f + (at % 3000) / 1000.0f);
    engine_set_parameter(&e, PARAM_ENV_ATTACK, 1.0f + at % 97);
    engine_process(&e, in.data() + at, out.data() + at, 512);
  }
  engine_process(&e, in.data(), out.data(), 0);
  armed = false;
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace

// The audio path allocates nothing: every kind of block runs with the counting allocator armed
// (operator new everywhere, malloc and friends too where the counter can replace them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "dsp/engine.h"
#include "engine_fixture.h"
#include "platform/tests/alloc_counter.h"

namespace {

TEST(Realtime, ProcessingAndTransportAllocateNothing) {
  // The counter itself works: an allocation while armed is seen.
  alloc_counter_arm();
  void* probe = ::operator new(16);  // a direct call: never elided
  ASSERT_GE(alloc_counter_disarm(), 1);
  ::operator delete(probe);

  Engine e = make_engine(48000, {{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_ENV_ON, 1}, {PARAM_MID_ON, 1}});
  const std::vector<float> in = test_signal(48000);
  std::vector<float> out(in.size());
  TransportInfo t{};
  t.valid = TRANSPORT_ROLLING | TRANSPORT_TEMPO | TRANSPORT_POSITION;
  t.rolling = 1, t.tempo = 128;
  alloc_counter_arm();
  for (uint32_t at = 0; at + 512 <= in.size(); at += 512) {
    t.position = at / 48000.0 * 128.0 / 60.0;
    engine_apply_transport(&e, &t);
    engine_set_parameter(&e, PARAM_LFO_WAVEFORM, 1.0f + (at % 3000) / 1000.0f);
    engine_set_parameter(&e, PARAM_ENV_ATTACK, 1.0f + at % 97);
    engine_process(&e, in.data() + at, out.data() + at, 512);
  }
  engine_process(&e, in.data(), out.data(), 0);
  EXPECT_EQ(alloc_counter_disarm(), 0);
}

}  // namespace

// What a careless or hostile host may put on the events port: atoms whose sizes lie, and
// time:Position values that are not numbers. Neither may hang, crash, read past the sequence
// (the sanitizer build checks every read) or leave the audio non-finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <lv2/atom/atom.h>

#include "test_host.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(test_host_load(&host_, TEST_HOST_VIA, &why)) << why;
    ASSERT_TRUE(test_host_instantiate(&host_, 48000.0, FEATURE_ALL));
    test_host_connect_all(&host_, 512);
    // The LFO follows the host's tempo, so tempo and speed reach the audio.
    host_.controls[LV2_PORT_FIRST_INPUT + PARAM_LFO_ON] = 1.0f;
    host_.controls[LV2_PORT_FIRST_INPUT + PARAM_LFO_SYNC] = 1.0f;
    host_.controls[LV2_PORT_FIRST_INPUT + PARAM_LFO_SYNC_RATE] = 20.0f;
    for (size_t i = 0; i < host_.in.size(); ++i) host_.in[i] = static_cast<float>(i % 50) / 25.0f - 1.0f;
    host_.descriptor->activate(host_.handle);
  }
  void TearDown() override { test_host_close(&host_); }

  const TransportInfo& transport() { return test_host_plugin(&host_)->transport; }
  // Runs one block and says whether every output sample is finite.
  bool run_finite() {
    host_.descriptor->run(host_.handle, 512);
    for (float y : host_.out)
      if (!std::isfinite(y)) return false;
    return true;
  }

  TestHost host_;
};

// The forged layout of a sequence holding one time:Position object: offsets into the buffer.
constexpr size_t kSeqSize = 0;         // the sequence atom's size
constexpr size_t kEventBodySize = 24;  // after the sequence header and the event's time
constexpr size_t kFirstProperty = 40;  // after the object's id and type
constexpr uint32_t kPropertyBytes = 24;  // key, context, value header, 4-byte float, padding

uint32_t read_u32(const uint8_t* buffer, size_t at) {
  uint32_t v;
  std::memcpy(&v, buffer + at, 4);
  return v;
}
void write_u32(uint8_t* buffer, size_t at, uint32_t v) { std::memcpy(buffer + at, &v, 4); }

// A sequence with one event carrying speed 1 and tempo 77, whose sizes a case then breaks.
struct SizeCase {
  const char* what;
  size_t at;        // which size field
  uint32_t size;    // what it claims
  uint32_t valid;   // what the block may take from it
};

TEST_F(EventsTest, SizesThatDoNotFitTheirContainerStopTheWalkThere) {
  TimeEvent e;
  e.has_speed = e.has_bpm = true;
  e.speed = 1.0f;
  e.bpm = 77.0f;
  test_host_set_events(&host_, {e});
  const uint32_t seq = read_u32(host_.events, kSeqSize);
  const uint32_t object = read_u32(host_.events, kEventBodySize);
  ASSERT_EQ(object, 8 + 2 * kPropertyBytes);
  ASSERT_EQ(seq, 8 + 16 + object);
  const size_t bpm_value_size = kFirstProperty + kPropertyBytes + 8;
  const uint32_t speed = TRANSPORT_ROLLING | TRANSPORT_SPEED;
  const SizeCase cases[] = {
      {"as forged", kSeqSize, seq, speed | TRANSPORT_TEMPO},
      {"a tempo value of 0xFFFFFFF0 bytes", bpm_value_size, 0xFFFFFFF0u, speed},
      {"a tempo value one byte past the object", bpm_value_size, 9, speed},
      {"a speed value of 0xFFFFFFF0 bytes", kFirstProperty + 8, 0xFFFFFFF0u, 0},
      {"an object of 0xFFFFFFF8 bytes", kEventBodySize, 0xFFFFFFF8u, 0},
      {"an object of 0xFFFFFFFF bytes", kEventBodySize, 0xFFFFFFFFu, 0},
      {"an object of 0 bytes", kEventBodySize, 0, 0},
      {"an object too short for its type", kEventBodySize, 7, 0},
      {"an object cutting the tempo in half", kEventBodySize, object - kPropertyBytes + 18, speed},
      {"an object one byte longer than its sequence", kSeqSize, seq - 1, 0},
      {"a sequence ending in the object's properties", kSeqSize, 8 + 16 + 8 + 4, 0},
      {"a sequence ending in the event header", kSeqSize, 8 + 10, 0},
  };
  for (const SizeCase& c : cases) {
    host_.descriptor->activate(host_.handle);
    test_host_set_events(&host_, {e});
    write_u32(host_.events, c.at, c.size);
    EXPECT_TRUE(run_finite()) << c.what;
    EXPECT_EQ(transport().valid, c.valid) << c.what;
    if (c.valid & TRANSPORT_TEMPO) {
      EXPECT_EQ(transport().tempo, 77.0f) << c.what;
    }
  }
}

TEST_F(EventsTest, AnEventThatDoesNotFitEndsTheSequenceButEarlierEventsCount) {
  TimeEvent first, second;
  first.has_bpm = second.has_bpm = true;
  first.bpm = 90.0f;
  second.bpm = 140.0f;
  test_host_set_events(&host_, {first, second});
  const size_t second_event = 16 + 16 + read_u32(host_.events, kEventBodySize);
  write_u32(host_.events, second_event + 8, 0xFFFFFFF0u);
  EXPECT_TRUE(run_finite());
  EXPECT_EQ(transport().tempo, 90.0f);
}

// A tempo that is not a positive number or a speed that is not a number tells the LFO
// nothing; the audio stays finite, also once the host is sane again.
TEST_F(EventsTest, NonFiniteTempoOrSpeedLeavesTheAudioFinite) {
  struct Case {
    const char* what;
    bool is_speed;
    float value;
  };
  const Case cases[] = {
      {"tempo NaN", false, kNaN}, {"tempo +inf", false, kInf}, {"tempo -inf", false, -kInf},
      {"speed NaN", true, kNaN},  {"speed +inf", true, kInf},  {"speed -inf", true, -kInf},
  };
  TimeEvent sane;
  sane.has_speed = sane.has_bpm = sane.has_beat = true;
  sane.speed = 1.0f;
  sane.bpm = 120.0f;
  for (const Case& c : cases) {
    host_.descriptor->activate(host_.handle);
    test_host_set_events(&host_, {sane});
    ASSERT_TRUE(run_finite()) << c.what;
    TimeEvent bad = sane;
    (c.is_speed ? bad.speed : bad.bpm) = c.value;
    for (int block = 0; block < 3; ++block) {
      bad.beat = block;
      test_host_set_events(&host_, {bad});
      EXPECT_TRUE(run_finite()) << c.what << ", block " << block;
    }
    test_host_set_events(&host_, {sane});
    EXPECT_TRUE(run_finite()) << c.what << ", sane again";
    for (uint32_t i = 0; i < PARAM_OUTPUT_COUNT; ++i)
      EXPECT_TRUE(std::isfinite(host_.controls[LV2_PORT_FIRST_OUTPUT + i])) << c.what << ", output " << i;
  }
}

}  // namespace

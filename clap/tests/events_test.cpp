// The MIDI pedal on the note port, the parameters' texts, and flushes outside blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "clap_fixture.h"

namespace {

clap_id id_of(uint32_t index) { return param_infos[index].id; }

// CC 11 and CC 4 on any channel set the position; the host learns it, flagged not to record.
TEST(ClapPedal, ControllersSetThePositionAndTellTheHost) {
  struct Case {
    uint8_t status, controller, value;
    float percent;
  } cases[] = {
      {0xB0, 11, 127, 100.0f},
      {0xB5, 4, 0, 0.0f},
      {0xBF, 11, 64, 100.0f * 64 / 127},
  };
  for (const Case& c : cases) {
    Instance a;
    a.start();
    input_events_midi(&a.in, 10, c.status, c.controller, c.value);
    a.run(test_signal(1024));  // long enough for the glide to end
    EXPECT_EQ(c.percent, static_cast<float>(a.value(PARAM_POSITION)));
    const clap_event_param_value* v = output_events_last_value(&a.out, id_of(PARAM_POSITION));
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(c.percent, static_cast<float>(v->value));
    EXPECT_NE(0u, v->header.flags & CLAP_EVENT_DONT_RECORD);
  }
}

// The fine controllers 43 and 36 make a 14-bit pedal; alone they mean nothing.
TEST(ClapPedal, FineControllersMakeFourteenBits) {
  Instance a;
  a.start();
  input_events_midi(&a.in, 0, 0xB0, 43, 100);  // no coarse value yet: ignored
  a.run(test_signal(512));
  EXPECT_EQ(50.0, a.value(PARAM_POSITION));
  input_events_midi(&a.in, 0, 0xB0, 11, 64);
  input_events_midi(&a.in, 1, 0xB0, 43, 5);
  a.run(test_signal(512));
  EXPECT_EQ(100.0f * float((64u << 7) | 5u) / 16383.0f, static_cast<float>(a.value(PARAM_POSITION)));
}

// A glide spreads the step over the block: mid-glide the engine has a position between the two.
TEST(ClapPedal, AStepIsSpreadNotJumped) {
  Instance a;
  a.start();
  input_events_midi(&a.in, 0, 0xB0, 11, 127);
  a.run(test_signal(40));  // 2.5 steps of 16 samples
  const double mid = a.value(PARAM_POSITION);
  EXPECT_GT(mid, 50.0);
  EXPECT_LT(mid, 100.0);
  a.run(test_signal(400));
  EXPECT_EQ(100.0, a.value(PARAM_POSITION));
}

// Junk on the note port changes nothing and tells the host nothing.
TEST(ClapPedal, JunkMidiChangesNothing) {
  Instance a;
  a.start();
  input_events_midi(&a.in, 0, 0x90, 60, 100);   // a note
  input_events_midi(&a.in, 0, 0xB0, 7, 100);    // volume
  input_events_midi(&a.in, 0, 0xB0, 11, 0x80);  // a data byte with its top bit
  input_events_midi(&a.in, 0, 0x0B, 11, 100);   // no status byte
  input_events_midi(&a.in, 0, 0xF0, 11, 100);   // system exclusive's start
  clap_event_midi m{};
  m.header = {sizeof m, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
  m.data[0] = 0xB0;
  m.data[1] = 11;
  m.data[2] = 127;
  clap_event_midi other_port = m;
  other_port.port_index = 1;
  clap_event_midi short_event = m;
  short_event.header.size = sizeof(clap_event_header) + 2;
  clap_event_midi other_space = m;
  other_space.header.space_id = 3;
  clap_event_midi sysex_type = m;
  sysex_type.header.type = CLAP_EVENT_MIDI_SYSEX;
  for (const clap_event_midi* e : {&other_port, &short_event, &other_space, &sysex_type})
    input_events_add(&a.in, e, sizeof *e);
  Reference r;
  const std::vector<float> x = test_signal(512);
  std::vector<float> want(x.size());
  r.run(x, want, 0, x.size());
  EXPECT_TRUE(same_bits(want, a.run(x)));
  EXPECT_EQ(50.0, a.value(PARAM_POSITION));
  EXPECT_EQ(nullptr, output_events_last_value(&a.out, id_of(PARAM_POSITION)));
}

// The host setting the position outdoes the pedal's glide at once.
TEST(ClapPedal, TheHostsValueStandsThePedal) {
  Instance a;
  a.start();
  input_events_midi(&a.in, 0, 0xB0, 11, 127);
  input_events_value(&a.in, 20, id_of(PARAM_POSITION), 10);
  a.run(test_signal(512));
  EXPECT_EQ(10.0, a.value(PARAM_POSITION));
}

std::string text_of(const TestPlugin& t, uint32_t index, double value, uint32_t capacity = 64) {
  char out[64];
  memset(out, 'x', sizeof out);
  if (!t.params->value_to_text(t.plugin, id_of(index), value, out, capacity)) return "(refused)";
  return out;
}

// Texts as every format writes them, and their reading back to the same text.
TEST(ClapText, ValueTextsRoundTrip) {
  Instance a;
  a.start();
  EXPECT_EQ("50.00", text_of(a.t, PARAM_POSITION, 50));
  EXPECT_EQ("31.62", text_of(a.t, PARAM_LFO_FREE_RATE, 31.6227766));
  EXPECT_EQ("-100.00", text_of(a.t, PARAM_LFO_BIAS, -100));
  EXPECT_EQ("100.00", text_of(a.t, PARAM_MIX, 1e300));           // beyond writing: the range's end
  EXPECT_EQ("0.00", text_of(a.t, PARAM_MIX, std::nan("")));
  EXPECT_EQ("(refused)", text_of(a.t, PARAM_MIX, 50, 5));          // "50.00" needs 6
  EXPECT_EQ("50.00", text_of(a.t, PARAM_MIX, 50, 6));
  char out[8];
  EXPECT_FALSE(a.t.params->value_to_text(a.t.plugin, 4242, 1, out, sizeof out));
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
    const ParamRange* r = param_range(i);
    for (int k = 0; k <= 20; ++k) {
      const double v = r->min + (r->max - r->min) * k / 20;
      const std::string text = text_of(a.t, i, v);
      double back = 0;
      ASSERT_TRUE(a.t.params->text_to_value(a.t.plugin, id_of(i), text.c_str(), &back)) << text;
      EXPECT_EQ(text, text_of(a.t, i, back)) << i;
    }
  }
}

TEST(ClapText, TypedTextsAreReadOrRefused) {
  Instance a;
  a.start();
  struct Case {
    const char* text;
    uint32_t index;
    bool read;
    double value;
  } cases[] = {
      {"12.5", PARAM_MIX, true, 12.5},      {" 75 %", PARAM_MIX, true, 75},  {"2.5e1Hz", PARAM_MIX, true, 25},
      {"1e9", PARAM_MIX, true, 100},        {"-3", PARAM_MIX, true, 0},      {"500", PARAM_ENV_ATTACK, true, 500},
      {"1,5", PARAM_MIX, true, 1},          {"", PARAM_MIX, false, 0},       {"abc", PARAM_MIX, false, 0},
      {"nan", PARAM_MIX, false, 0},         {"1e999", PARAM_MIX, false, 0},  {"-", PARAM_MIX, false, 0},
  };
  for (const Case& c : cases) {
    double v = -777;
    EXPECT_EQ(c.read, a.t.params->text_to_value(a.t.plugin, id_of(c.index), c.text, &v)) << c.text;
    EXPECT_EQ(c.read ? c.value : -777, v) << c.text;
  }
  double v = 0;
  EXPECT_FALSE(a.t.params->text_to_value(a.t.plugin, 4242, "1", &v));
  EXPECT_FALSE(a.t.params->text_to_value(a.t.plugin, id_of(PARAM_MIX), nullptr, &v));
}

// Outside blocks a flush applies the host's values (inactive: on the main thread) and they
// reach the engine at the first block.
TEST(ClapFlush, AppliesValuesWithoutAudio) {
  ClapTestHost h;
  clap_test_host_init(&h);
  TestPlugin t;
  ASSERT_TRUE(test_plugin_create(&t, &h));
  InputEvents in;
  input_events_init(&in);
  OutputEvents out;
  output_events_init(&out);
  input_events_value(&in, 0, id_of(PARAM_MIX), 25);
  input_events_value(&in, 0, id_of(PARAM_POSITION), std::nan(""));
  input_events_midi(&in, 0, 0xB0, 4, 127);
  t.params->flush(t.plugin, &in.face, &out.face);
  t.params->flush(t.plugin, nullptr, nullptr);
  double v = 0;
  ASSERT_TRUE(t.params->get_value(t.plugin, id_of(PARAM_MIX), &v));
  EXPECT_EQ(25.0, v);
  ASSERT_TRUE(t.params->get_value(t.plugin, id_of(PARAM_POSITION), &v));
  EXPECT_EQ(100.0, v);
  ASSERT_TRUE(t.plugin->activate(t.plugin, 48000, 1, 1024));
  ASSERT_TRUE(t.plugin->start_processing(t.plugin));
  float values[32];
  for (uint32_t i = 0; i < 32; ++i) values[i] = static_cast<float>(param_input_ranges[i].def);
  values[PARAM_MIX] = 25;
  values[PARAM_POSITION] = 100;
  Reference r(48000, values);
  const std::vector<float> x = test_signal(512);
  std::vector<float> want(x.size());
  r.run(x, want, 0, x.size());
  Block b;
  block_init(&b, 512);
  b.in = x;
  t.plugin->process(t.plugin, &b.process);
  EXPECT_TRUE(same_bits(want, b.out));
  t.plugin->stop_processing(t.plugin);
  test_plugin_destroy(&t, true);
}

}  // namespace

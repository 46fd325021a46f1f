// Blocks through the plug-in's process call: audio bit for bit the engine's, host values taken
// at their sample, modulation on top of values, the transport, the outputs reported to the
// host, hostile events, lifecycle cycles and a block that allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "clap_fixture.h"
#include "platform/tests/alloc_counter.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

clap_id id_of(uint32_t index) { return param_infos[index].id; }

TEST(ClapProcess, DefaultsSoundLikeTheEngineInPlaceOrNot) {
  Instance a;
  a.start();
  Reference r;
  const std::vector<float> x = test_signal(4096);
  std::vector<float> want(x.size());
  r.run(x, want, 0, x.size());
  EXPECT_TRUE(same_bits(want, a.run(x)));
  // In place: the host hands the same buffer both ways.
  Instance b;
  b.start();
  Block block;
  block_init(&block, 4096, true);
  block.in = x;
  block_set_events(&block, &b.in, &b.out);
  ASSERT_EQ(CLAP_PROCESS_CONTINUE, b.t.plugin->process(b.t.plugin, &block.process));
  EXPECT_TRUE(same_bits(want, block.in));
}

// A value takes effect at its event's sample, the engine running the samples before it with
// the old one; several in one block each at its own.
TEST(ClapProcess, ValuesTakeEffectAtTheirSample) {
  Instance a;
  a.start();
  Reference r;
  const std::vector<float> x = test_signal(1024);
  std::vector<float> want(x.size());
  input_events_value(&a.in, 100, id_of(PARAM_POSITION), 80);
  input_events_value(&a.in, 100, id_of(PARAM_MIX), 40);
  input_events_value(&a.in, 700, id_of(PARAM_LFO_SYNC_RATE), 3.6);  // stepped: rounds to 4
  const std::vector<float> got = a.run(x);
  r.run(x, want, 0, 100);
  r.set(PARAM_POSITION, 80);
  r.set(PARAM_MIX, 40);
  r.run(x, want, 100, 700);
  r.set(PARAM_LFO_SYNC_RATE, 4);
  r.run(x, want, 700, 1024);
  EXPECT_TRUE(same_bits(want, got));
  EXPECT_EQ(80.0, a.value(PARAM_POSITION));
  EXPECT_EQ(4.0, a.value(PARAM_LFO_SYNC_RATE));
}

// Events that must change nothing: the audio is the defaults', the values stay.
TEST(ClapProcess, HostileEventsChangeNothing) {
  Instance a;
  a.start();
  Reference r;
  const std::vector<float> x = test_signal(512);
  std::vector<float> want(x.size());
  r.run(x, want, 0, x.size());

  clap_event_param_value v{};
  v.header = {sizeof v, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  v.param_id = id_of(PARAM_MIX);
  v.note_id = -1;
  v.port_index = v.channel = v.key = -1;
  struct Case {
    const char* what;
    clap_event_param_value event;
  };
  std::vector<Case> cases;
  auto with = [&](const char* what, auto change) {
    clap_event_param_value e = v;
    e.value = 10;
    change(e);
    cases.push_back({what, e});
  };
  with("NaN", [](auto& e) { e.value = kNaN; });
  with("infinity", [](auto& e) { e.value = kInf; });
  with("minus infinity", [](auto& e) { e.value = -kInf; });
  with("unknown id", [](auto& e) { e.param_id = 0x1234567; });
  with("invalid id", [](auto& e) { e.param_id = CLAP_INVALID_ID; });
  with("read-only output", [](auto& e) { e.param_id = id_of(PARAM_OUT_POSITION); });
  with("another space", [](auto& e) { e.header.space_id = 7; });
  with("size too small", [](auto& e) { e.header.size = sizeof(clap_event_header) + 8; });
  with("unknown type", [](auto& e) { e.header.type = 200; });
  with("a note event", [](auto& e) { e.header.type = CLAP_EVENT_NOTE_ON; });
  for (const Case& c : cases) input_events_add(&a.in, &c.event, sizeof c.event);
  // A modulation of a parameter that takes none, and one of a voice.
  input_events_mod(&a.in, 0, id_of(PARAM_BYPASS), 1);
  input_events_mod(&a.in, 0, id_of(PARAM_LFO_AMOUNT), -50);
  clap_event_param_mod voice{};
  voice.header = {sizeof voice, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_MOD, 0};
  voice.param_id = id_of(PARAM_MIX);
  voice.note_id = 3;
  voice.port_index = voice.channel = voice.key = -1;
  voice.amount = -50;
  input_events_add(&a.in, &voice, sizeof voice);
  EXPECT_TRUE(same_bits(want, a.run(x)));
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i)
    EXPECT_EQ(static_cast<float>(param_input_ranges[i].def), static_cast<float>(a.value(i))) << i;
}

// Out of range values are clamped; times out of order count where the block already is, times
// past its end at its last sample.
TEST(ClapProcess, OutOfRangeValuesAndTimesAreBounded) {
  Instance a;
  a.start();
  Reference r;
  const std::vector<float> x = test_signal(256);
  std::vector<float> want(x.size());
  input_events_value(&a.in, 200, id_of(PARAM_MIX), 1e300);
  input_events_value(&a.in, 50, id_of(PARAM_POSITION), -5);  // before the last one
  input_events_value(&a.in, 100000, id_of(PARAM_HEEL_JAW), 70);
  const std::vector<float> got = a.run(x);
  r.run(x, want, 0, 200);
  r.set(PARAM_MIX, 100);
  r.set(PARAM_POSITION, 0);
  r.run(x, want, 200, 255);
  r.set(PARAM_HEEL_JAW, 70);
  r.run(x, want, 255, 256);
  EXPECT_TRUE(same_bits(want, got));
  EXPECT_EQ(100.0, a.value(PARAM_MIX));
  EXPECT_EQ(0.0, a.value(PARAM_POSITION));
}

// The engine runs with value + modulation within the range; the parameter's value is the
// host's alone; an amount of 0 ends the modulation; a new value keeps the modulation on it.
TEST(ClapProcess, ModulationAddsToTheValueWithinTheRange) {
  Instance a;
  a.start();
  Reference r;
  const std::vector<float> x = test_signal(1200);
  std::vector<float> want(x.size());
  input_events_mod(&a.in, 100, id_of(PARAM_MIX), -30);
  input_events_mod(&a.in, 300, id_of(PARAM_POSITION), 80);   // 50 + 80: the range's end
  input_events_value(&a.in, 500, id_of(PARAM_MIX), 60);      // 60 - 30
  input_events_mod(&a.in, 800, id_of(PARAM_MIX), 0);
  input_events_mod(&a.in, 900, id_of(PARAM_TOE_AGE), -12.5);
  const std::vector<float> got = a.run(x);
  r.run(x, want, 0, 100);
  r.set(PARAM_MIX, 70);
  r.run(x, want, 100, 300);
  r.set(PARAM_POSITION, 100);
  r.run(x, want, 300, 500);
  r.set(PARAM_MIX, 30);
  r.run(x, want, 500, 800);
  r.set(PARAM_MIX, 60);
  r.run(x, want, 800, 900);
  r.set(PARAM_TOE_AGE, 87.5f);
  r.run(x, want, 900, 1200);
  EXPECT_TRUE(same_bits(want, got));
  EXPECT_EQ(60.0, a.value(PARAM_MIX));
  EXPECT_EQ(50.0, a.value(PARAM_POSITION));
  // The modulated position is what the position output shows.
  EXPECT_EQ(100.0, a.value(PARAM_OUT_POSITION));
}

// Tempo, playing and song position reach the engine as the other formats hand them over: a
// synchronised LFO follows the tempo and re-phases at the song position.
TEST(ClapProcess, TransportDrivesTheSynchronisedLfo) {
  Instance a;
  a.start();
  Reference r;
  const float sync[][2] = {{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_ENV_ON, 0}};
  for (const auto& s : sync) {
    input_events_value(&a.in, 0, id_of(static_cast<uint32_t>(s[0])), s[1]);
    r.set(static_cast<uint32_t>(s[0]), s[1]);
  }
  const std::vector<float> x = test_signal(2048);
  std::vector<float> want(x.size());
  const clap_event_transport first = transport_at(140, 7.25, true);
  // The engine as every adapter feeds it: rolling, tempo, position, 4/4.
  TransportInfo info{};
  info.changed = info.valid = TRANSPORT_ROLLING | TRANSPORT_SPEED | TRANSPORT_TEMPO | TRANSPORT_POSITION |
                              TRANSPORT_NUMERATOR | TRANSPORT_DENOMINATOR;
  info.rolling = 1;
  info.speed = 1;
  info.tempo = 140;
  info.position = 7.25;
  info.numerator = 4;
  info.denominator = 4;
  engine_apply_transport(&r.e, &info);
  r.run(x, want, 0, 1024);
  // Halfway, a transport event: the tempo changes to 90 at sample 1024 of the block.
  clap_event_transport change = transport_at(90, 7.25 + 1024 / 48000.0 * 140 / 60, true);
  change.header.time = 1024;
  input_events_add(&a.in, &change, sizeof change);
  info.changed = TRANSPORT_TEMPO | TRANSPORT_POSITION;
  info.tempo = 90;
  info.position = static_cast<double>(change.song_pos_beats) / CLAP_BEATTIME_FACTOR;
  engine_apply_transport(&r.e, &info);
  r.run(x, want, 1024, 2048);
  EXPECT_TRUE(same_bits(want, a.run(x, &first)));
  // A different tempo sounds different: the transport is not ignored.
  Instance b;
  b.start();
  for (const auto& s : sync) input_events_value(&b.in, 0, id_of(static_cast<uint32_t>(s[0])), s[1]);
  const clap_event_transport slow = transport_at(60, 7.25, true);
  EXPECT_FALSE(same_bits(want, b.run(x, &slow)));
}

// After each block every output that moved is sent at the block's last sample as a plain
// value within its range; one that stands still is not sent again.
TEST(ClapProcess, OutputsReachTheHostOnChange) {
  Instance a;
  a.start();
  input_events_value(&a.in, 0, id_of(PARAM_LFO_ON), 1);
  input_events_value(&a.in, 0, id_of(PARAM_ENV_ON), 1);
  a.run(test_signal(480));
  for (uint32_t k = PARAM_OUT_POSITION; k <= PARAM_OUT_ENV; ++k) {
    const clap_event_param_value* v = output_events_last_value(&a.out, id_of(k));
    ASSERT_NE(nullptr, v) << k;
    EXPECT_EQ(479u, v->header.time);
    EXPECT_EQ(-1, v->note_id);
    EXPECT_GE(v->value, param_range(k)->min);
    EXPECT_LE(v->value, param_range(k)->max);
    EXPECT_EQ(static_cast<float>(v->value), static_cast<float>(a.value(k))) << k;
  }
  // Silence with the LFO off again: the position settles, and once settled is not resent.
  input_events_value(&a.in, 0, id_of(PARAM_LFO_ON), 0);
  input_events_value(&a.in, 0, id_of(PARAM_ENV_ON), 0);
  for (int i = 0; i < 50; ++i) a.run(std::vector<float>(480, 0.0f));
  a.run(std::vector<float>(480, 0.0f));
  EXPECT_EQ(nullptr, output_events_last_value(&a.out, id_of(PARAM_OUT_POSITION)));
  // A full output list drops nothing for good: the value goes out at the next block.
  input_events_value(&a.in, 0, id_of(PARAM_POSITION), 90);
  a.out.capacity = 0;
  Block b;
  block_init(&b, 480);
  block_set_events(&b, &a.in, &a.out);
  a.t.plugin->process(a.t.plugin, &b.process);
  input_events_clear(&a.in);
  a.out.capacity = 256;
  a.run(std::vector<float>(480, 0.0f));
  EXPECT_NE(nullptr, output_events_last_value(&a.out, id_of(PARAM_OUT_POSITION)));
}

// Blocks without buffers, or without events, still work; a missing input gives silence.
TEST(ClapProcess, BlocksWithoutBuffersOrLists) {
  Instance a;
  a.start();
  Block b;
  block_init(&b, 64);
  b.process.audio_inputs_count = 0;
  b.out.assign(64, 1.0f);
  input_events_value(&a.in, 10, id_of(PARAM_MIX), 20);
  block_set_events(&b, &a.in, nullptr);
  EXPECT_EQ(CLAP_PROCESS_CONTINUE, a.t.plugin->process(a.t.plugin, &b.process));
  EXPECT_EQ(std::vector<float>(64, 0.0f), b.out);
  EXPECT_EQ(20.0, a.value(PARAM_MIX));
  block_init(&b, 64);
  b.output.data32 = nullptr;
  EXPECT_EQ(CLAP_PROCESS_CONTINUE, a.t.plugin->process(a.t.plugin, &b.process));
  block_init(&b, 0);
  EXPECT_EQ(CLAP_PROCESS_CONTINUE, a.t.plugin->process(a.t.plugin, &b.process));
  EXPECT_EQ(CLAP_PROCESS_ERROR, a.t.plugin->process(a.t.plugin, nullptr));
}

// Rates the engine does not run at are refused. Each activation and each reset brings the
// engine to rest exactly as engine_reset does, with the values kept, over cycles of
// activation, processing and deactivation.
TEST(ClapLifecycle, ActivationCyclesAndReset) {
  ClapTestHost h;
  clap_test_host_init(&h);
  TestPlugin t;
  ASSERT_TRUE(test_plugin_create(&t, &h));
  for (double rate : {0.0, -48000.0, 4000.0, 1e7, kNaN, kInf}) EXPECT_FALSE(t.plugin->activate(t.plugin, rate, 1, 512)) << rate;
  const std::vector<float> x = test_signal(1024);
  std::vector<float> want(x.size());
  Reference r(44100);
  InputEvents in;
  input_events_init(&in);
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_TRUE(t.plugin->activate(t.plugin, 44100, 1, 1024));
    EXPECT_FALSE(t.plugin->activate(t.plugin, 44100, 1, 1024));  // already active
    ASSERT_TRUE(t.plugin->start_processing(t.plugin));
    engine_set_sample_rate(&r.e, 44100);
    engine_reset(&r.e);
    Block b;
    block_init(&b, 1024);
    b.in = x;
    // A value set in one cycle stays for the next.
    input_events_clear(&in);
    input_events_value(&in, 0, id_of(PARAM_MIX), 90 - 10 * cycle);
    block_set_events(&b, &in, nullptr);
    t.plugin->process(t.plugin, &b.process);
    r.set(PARAM_MIX, static_cast<float>(90 - 10 * cycle));
    r.run(x, want, 0, x.size());
    EXPECT_TRUE(same_bits(want, b.out)) << cycle;
    t.plugin->reset(t.plugin);
    engine_reset(&r.e);
    block_set_events(&b, nullptr, nullptr);
    t.plugin->process(t.plugin, &b.process);
    r.run(x, want, 0, x.size());
    EXPECT_TRUE(same_bits(want, b.out)) << cycle;
    t.plugin->stop_processing(t.plugin);
    t.plugin->deactivate(t.plugin);
  }
  test_plugin_destroy(&t, false);
}

// The realtime path: blocks with every kind of event, a flush, and a reset allocate nothing.
TEST(ClapRealtime, BlocksAllocateNothing) {
  if (!alloc_counter_replaces_malloc()) {
#if defined(_WIN32)
    // Counted through the library's import table instead.
#else
    GTEST_SKIP() << "a sanitizer owns the allocator in this build";
#endif
  }
  Instance a;
  a.start();
#if defined(_WIN32)
  ASSERT_TRUE(alloc_counter_attach_library(host_shared_library()->handle));
#endif
  const std::vector<float> x = test_signal(512);
  Block b;
  block_init(&b, 512);
  b.in = x;
  block_set_events(&b, &a.in, &a.out);
  const clap_event_transport tr = transport_at(120, 3, true);
  b.process.transport = &tr;
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) input_events_value(&a.in, i * 8, id_of(i), param_input_ranges[i].max);
  input_events_mod(&a.in, 300, id_of(PARAM_MIX), -20);
  input_events_midi(&a.in, 310, 0xB0, 11, 64);
  input_events_add(&a.in, &tr, sizeof tr);
  alloc_counter_arm();
  a.t.plugin->process(a.t.plugin, &b.process);
  a.t.params->flush(a.t.plugin, &a.in.face, &a.out.face);
  a.t.plugin->reset(a.t.plugin);
  a.t.plugin->process(a.t.plugin, &b.process);
  EXPECT_EQ(0, alloc_counter_disarm());
  // The counter counts: a state save allocates.
  OutStream s;
  out_stream_init(&s);
  s.bytes.reserve(1 << 20);
  alloc_counter_arm();
  a.t.state->save(a.t.plugin, &s.face);
  EXPECT_GT(alloc_counter_disarm(), 0);
}

}  // namespace

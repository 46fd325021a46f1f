// The CLAP plug-in against the VST3 and LV2 ones, each loaded from its built bundle: the same
// values, automation and transport give the same audio bit for bit, a MIDI pedal moves both
// MIDI formats alike, and a state block saved by any of the three restores in the others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "clap_host.h"
#include "dsp/tests/format_sessions.h"
#include "host.h"
#include "state/state_block.h"
#include "test_host.h"
#include "yawpa_settings.h"

namespace {

constexpr const char* kStateUri = YAWPA_LV2_URI "#state_data";
constexpr double kRate = 48000;

std::vector<float> signal_of(size_t n) {
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = 0.4f * std::sin(0.021f * static_cast<float>(i)) * (i % 4000 < 2000 ? 1.0f : 0.1f);
  return s;
}

// A started CLAP instance with its lists.
struct Clap {
  ClapTestHost host;
  TestPlugin t;
  InputEvents in;
  OutputEvents out;
  bool start() {
    clap_test_host_init(&host);
    input_events_init(&in);
    output_events_init(&out);
    return test_plugin_create(&t, &host) && t.plugin->activate(t.plugin, kRate, 1, 8192) &&
           t.plugin->start_processing(t.plugin);
  }
  ~Clap() {
    if (!t.plugin) return;
    t.plugin->stop_processing(t.plugin);
    test_plugin_destroy(&t, true);
  }
  void run(const float* x, float* y, uint32_t n, const clap_event_transport* transport) {
    Block b;
    block_init(&b, n);
    if (n) memcpy(b.in.data(), x, n * sizeof(float));
    block_set_events(&b, &in, &out);
    b.process.transport = transport;
    output_events_clear(&out);
    t.plugin->process(t.plugin, &b.process);
    if (n) memcpy(y, b.out.data(), n * sizeof(float));
    input_events_clear(&in);
  }
  std::vector<uint8_t> save() {
    OutStream s;
    out_stream_init(&s, 100);
    EXPECT_TRUE(t.state->save(t.plugin, &s.face));
    return s.bytes;
  }
  bool load(const std::vector<uint8_t>& bytes) {
    InStream s;
    in_stream_init(&s, bytes, 100);
    return t.state->load(t.plugin, &s.face);
  }
};

size_t first_difference(const std::vector<float>& a, const std::vector<float>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
  return a.size();
}

float peak_of(const std::vector<float>& x) {
  float peak = 0;
  for (float v : x) peak = std::fmax(peak, std::fabs(v));
  return peak;
}

double plain_of(uint32_t index, double normalized) { return param_condition(index, param_to_plain(index, normalized)); }

// One block: its length, the position at its start, a mix change at its last sample, the
// transport. VST3 takes a point after offset 0 once the block's audio is done, so CLAP gets
// the mix change at the start of the next block.
struct Session {
  uint32_t n;
  double position;  // normalised
  bool playing;
  double tempo;
  double beat;
};
const Session kBlocks[] = {
    {256, 0.5, true, 120, 0},      {1, 0.5, true, 120, 0.01},   {999, 0.5, true, 120, 0.02},
    {0, 0.25, true, 120, 1},       {512, 0.25, true, 150, 6.5}, {333, 0.25, true, 150, 7},
    {64, 0.75, false, 150, 9},     {2048, 0.75, false, 150, 9}, {700, 0.1, true, 97, 11.25},
};

TEST(ClapCrossFormat, AudioIsBitForBitTheVst3PluginsForTheSameSession) {
  HostModule* module = host_shared_module();
  ASSERT_NE(nullptr, module);
  HostProcessor vst3 = processor_new(module);
  processor_start(&vst3, kRate);
  Clap clap;
  ASSERT_TRUE(clap.start());

  static HostChanges changes;
  changes_init(&changes);
  for (const SessionSetting& s : kSessionSettings) {
    changes_add(&changes, param_id(s.index), 0, s.normalized);
    input_events_value(&clap.in, 0, param_infos[s.index].id, plain_of(s.index, s.normalized));
  }
  size_t total = 0;
  for (const Session& b : kBlocks) total += b.n;
  const std::vector<float> input = signal_of(total);
  std::vector<float> from_vst3(total), from_clap(total);
  size_t at = 0;
  for (const Session& b : kBlocks) {
    changes_add(&changes, param_id(PARAM_POSITION), 0, b.position);
    input_events_value(&clap.in, 0, param_infos[PARAM_POSITION].id, plain_of(PARAM_POSITION, b.position));
    const double mix = 0.3 + 0.05 * static_cast<double>(at % 7);
    if (b.n > 1) changes_add(&changes, param_id(PARAM_MIX), static_cast<int32_t>(b.n - 1), mix);
    Vst3ProcessContext context = {};
    context.state = VST3_CONTEXT_TEMPO_VALID | VST3_CONTEXT_PROJECT_TIME_MUSIC_VALID | VST3_CONTEXT_TIME_SIG_VALID |
                    (b.playing ? VST3_CONTEXT_PLAYING : 0u);
    context.tempo = b.tempo;
    const clap_event_transport transport = transport_at(b.tempo, b.beat, b.playing);
    // Both hand the engine the same song position: CLAP's fixed point, read back.
    context.project_time_music = static_cast<double>(transport.song_pos_beats) / CLAP_BEATTIME_FACTOR;
    context.time_sig_numerator = 4;
    context.time_sig_denominator = 4;
    processor_run(&vst3, {const_cast<float*>(input.data()) + at, from_vst3.data() + at, static_cast<int32_t>(b.n),
                          &changes, nullptr, &context});
    changes_init(&changes);
    clap.run(input.data() + at, from_clap.data() + at, b.n, &transport);
    if (b.n > 1) input_events_value(&clap.in, 0, param_infos[PARAM_MIX].id, plain_of(PARAM_MIX, mix));
    at += b.n;
  }
  processor_delete(&vst3);
  EXPECT_EQ(total, first_difference(from_vst3, from_clap)) << "first differing sample";
  EXPECT_GT(peak_of(from_clap), 0.01f);
}

// The same pedal moves, 7-bit and 14-bit, at the same offsets: the same audio as LV2's.
TEST(ClapCrossFormat, AMidiPedalMovesBothMidiFormatsAlike) {
  static TestHost lv2;
  std::string why;
  ASSERT_TRUE(test_host_load(&lv2, TEST_HOST_VIA, &why)) << why;
  ASSERT_TRUE(test_host_instantiate(&lv2, kRate, FEATURE_ALL));
  test_host_connect_all(&lv2, 4096);
  lv2.descriptor->activate(lv2.handle);
  Clap clap;
  ASSERT_TRUE(clap.start());
  struct Move {
    uint32_t block, frame;
    uint8_t controller, value;
  };
  const Move moves[] = {{0, 0, 11, 10},   {0, 100, 11, 90}, {0, 130, 11, 20}, {1, 5, 4, 127},
                        {2, 0, 11, 64},   {2, 1, 43, 77},   {2, 900, 43, 3},  {3, 2999, 11, 1}};
  const uint32_t sizes[] = {512, 64, 1024, 3000, 700};
  size_t total = 0;
  for (uint32_t n : sizes) total += n;
  const std::vector<float> input = signal_of(total);
  std::vector<float> from_lv2(total), from_clap(total);
  size_t at = 0;
  for (uint32_t b = 0; b < 5; ++b) {
    std::vector<HostEvent> events;
    for (const Move& m : moves) {
      if (m.block != b) continue;
      HostEvent e;
      e.frames = m.frame;
      e.midi = {0xB3, m.controller, m.value};
      events.push_back(e);
      input_events_midi(&clap.in, m.frame, 0xB3, m.controller, m.value);
    }
    test_host_set_sequence(&lv2, events);
    memcpy(lv2.in.data(), input.data() + at, sizes[b] * sizeof(float));
    lv2.descriptor->run(lv2.handle, sizes[b]);
    memcpy(from_lv2.data() + at, lv2.out.data(), sizes[b] * sizeof(float));
    clap.run(input.data() + at, from_clap.data() + at, sizes[b], nullptr);
    at += sizes[b];
  }
  test_host_close(&lv2);
  EXPECT_EQ(total, first_difference(from_lv2, from_clap)) << "first differing sample";
  EXPECT_GT(peak_of(from_clap), 0.01f);
}

std::vector<float> values_in(const std::vector<uint8_t>& block) {
  std::vector<float> v(32);
  EXPECT_EQ(0, state_block_accept(block.data(), block.size(), v.data()));
  return v;
}

// A block saved in each format restores in CLAP, and CLAP's restores in each: the values
// survive every move.
TEST(ClapCrossFormat, StateBlocksMoveBetweenAllThreeFormats) {
  HostModule* module = host_shared_module();
  ASSERT_NE(nullptr, module);
  // From VST3.
  HostProcessor vst3 = processor_new(module);
  processor_start(&vst3, kRate);
  static HostChanges changes;
  changes_init(&changes);
  for (const SessionSetting& s : kSessionSettings) changes_add(&changes, param_id(s.index), 0, s.normalized);
  changes_add(&changes, param_id(PARAM_BYPASS), 0, 1);
  static float buffer[64];
  processor_run(&vst3, {buffer, buffer, 64, &changes, nullptr, nullptr});
  const std::vector<uint8_t> from_vst3 = processor_save(&vst3);
  Clap a;
  ASSERT_TRUE(a.start());
  ASSERT_TRUE(a.load(from_vst3));
  const std::vector<uint8_t> clap_from_vst3 = a.save();
  EXPECT_EQ(values_in(from_vst3), values_in(clap_from_vst3));
  // CLAP's back into VST3 and into LV2.
  Clap b;
  ASSERT_TRUE(b.start());
  input_events_value(&b.in, 0, param_infos[PARAM_POSITION].id, 12.5);
  input_events_value(&b.in, 0, param_infos[PARAM_LFO_SYNC_RATE].id, 21);
  b.run(buffer, buffer, 64, nullptr);
  const std::vector<uint8_t> from_clap = b.save();
  ASSERT_EQ(VST3_OK, processor_load(&vst3, from_clap));
  processor_run(&vst3, {buffer, buffer, 64, nullptr, nullptr, nullptr});
  EXPECT_EQ(values_in(from_clap), values_in(processor_save(&vst3)));
  processor_delete(&vst3);

  static TestHost lv2;
  std::string why;
  ASSERT_TRUE(test_host_load(&lv2, TEST_HOST_VIA, &why)) << why;
  ASSERT_TRUE(test_host_instantiate(&lv2, kRate, FEATURE_ALL));
  test_host_connect_all(&lv2, 4096);
  // Unconnected control ports: a host's port values would override the restored ones.
  for (uint32_t port = LV2_PORT_FIRST_INPUT; port < LV2_PORT_FIRST_OUTPUT; ++port)
    lv2.descriptor->connect_port(lv2.handle, port, nullptr);
  lv2.descriptor->activate(lv2.handle);
  StateStore store;
  StateStore::Item& item = store.items[urid_of(&lv2.urids, kStateUri)];
  item.value = from_clap;
  item.type = urid_of(&lv2.urids, LV2_ATOM__Chunk);
  item.flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
  ASSERT_EQ(LV2_STATE_SUCCESS, test_host_state(&lv2)->restore(lv2.handle, state_retrieve_fn, &store, 0, nullptr));
  test_host_set_events(&lv2, {});
  lv2.descriptor->run(lv2.handle, 64);
  StateStore saved;
  ASSERT_EQ(LV2_STATE_SUCCESS, test_host_state(&lv2)->save(lv2.handle, state_store_fn, &saved, 0, nullptr));
  const std::vector<uint8_t> from_lv2 = saved.items[urid_of(&lv2.urids, kStateUri)].value;
  EXPECT_EQ(values_in(from_clap), values_in(from_lv2));
  test_host_close(&lv2);
  // And LV2's into CLAP.
  Clap c;
  ASSERT_TRUE(c.start());
  ASSERT_TRUE(c.load(from_lv2));
  EXPECT_EQ(values_in(from_lv2), values_in(c.save()));
  EXPECT_EQ(12.5f, values_in(c.save())[PARAM_POSITION]);
}

}  // namespace

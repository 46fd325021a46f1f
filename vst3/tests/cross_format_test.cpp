// The VST3 processor against the LV2 plug-in, each loaded from its built bundle: the same
// parameters and transport give the same audio bit for bit, and a state block saved by either
// restores in the other (and in the VST3 controller), differing only in "format".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dsp/tests/format_sessions.h"
#include "host.h"
#include "state/state_archive.h"
#include "state/state_block.h"
#include "state/state_map.h"
#include "test_host.h"
#include "yawpa_settings.h"

namespace {

constexpr const char* kStateUri = YAWPA_LV2_URI "#state_data";
constexpr double kRate = 48000;

// The plain value the VST3 processor derives from a normalised one, which the LV2 ports get.
float plain_of(uint32_t index, double normalized) {
  return static_cast<float>(param_condition(index, param_to_plain(index, normalized)));
}

// One block: its length, the position parameter, and what the host says about the transport.
// Each transport message is complete (speed, tempo, position, 4/4), and repeated unchanged
// in VST3 blocks that carry nothing new, so the two adapters hand the engine the same
// transport at the same blocks.
struct Block {
  uint32_t n;
  double position_normalized;
  bool news;       // a new transport message in this block
  bool playing;
  float tempo;
  double beat;     // quarter notes
};
const Block kBlocks[] = {
    {256, 0.5, true, true, 120, 0}, {1, 0.5, false, true, 120, 0},    {999, 0.5, false, true, 120, 0},
    {0, 0.25, false, true, 120, 0}, {512, 0.25, true, true, 150, 6.5}, {333, 0.25, false, true, 150, 6.5},
    {64, 0.75, true, false, 150, 9}, {2048, 0.75, false, false, 150, 9}, {700, 0.1, true, true, 97, 11.25},
};

std::vector<float> test_signal(size_t n) {
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = 0.4f * std::sin(0.021f * static_cast<float>(i)) * (i % 4000 < 2000 ? 1.0f : 0.1f);
  return s;
}

class CrossFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    module = host_shared_module();
    ASSERT_NE(nullptr, module) << "cannot load " << host_module_path();
  }
  void TearDown() override {
    for (TestHost* h : opened) test_host_close(h);
  }
  // A loaded, instantiated and connected LV2 instance.
  TestHost* lv2_open(TestHost* h) {
    std::string why;
    EXPECT_TRUE(test_host_load(h, TEST_HOST_VIA, &why)) << why;
    EXPECT_TRUE(test_host_instantiate(h, kRate, FEATURE_ALL));
    if (!h->handle) return nullptr;
    opened.push_back(h);
    test_host_connect_all(h, 4096);
    return h;
  }
  std::vector<uint8_t> lv2_save(TestHost* h) {
    StateStore store;
    EXPECT_EQ(LV2_STATE_SUCCESS, test_host_state(h)->save(h->handle, state_store_fn, &store, 0, nullptr));
    return store.items[urid_of(&h->urids, kStateUri)].value;
  }
  LV2_State_Status lv2_restore(TestHost* h, const std::vector<uint8_t>& block) {
    StateStore store;
    StateStore::Item& item = store.items[urid_of(&h->urids, kStateUri)];
    item.value = block;
    item.type = urid_of(&h->urids, LV2_ATOM__Chunk);
    item.flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return test_host_state(h)->restore(h->handle, state_retrieve_fn, &store, 0, nullptr);
  }
  void lv2_run(TestHost* h, uint32_t n) {
    test_host_set_events(h, {});
    h->descriptor->run(h->handle, n);
  }
  HostModule* module = nullptr;
  std::vector<TestHost*> opened;
};

TEST_F(CrossFormat, AudioIsBitForBitTheLv2PluginsForTheSameParametersAndTransport) {
  static TestHost lv2;
  ASSERT_NE(nullptr, lv2_open(&lv2));
  HostProcessor vst3 = processor_new(module);
  processor_start(&vst3, kRate);

  static HostChanges changes;
  changes_init(&changes);
  for (const SessionSetting& s : kSessionSettings) {
    changes_add(&changes, param_id(s.index), 0, s.normalized);
    lv2.controls[LV2_PORT_FIRST_INPUT + s.index] = plain_of(s.index, s.normalized);
  }
  lv2.descriptor->activate(lv2.handle);

  size_t total = 0;
  for (const Block& b : kBlocks) total += b.n;
  const std::vector<float> input = test_signal(total);
  std::vector<float> from_vst3(total), from_lv2(total);
  size_t at = 0;
  Vst3ProcessContext context = {};
  double last_position = -1;
  for (const Block& b : kBlocks) {
    if (b.position_normalized != last_position) {
      changes_add(&changes, param_id(PARAM_POSITION), 0, b.position_normalized);
      lv2.controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION] = plain_of(PARAM_POSITION, b.position_normalized);
      last_position = b.position_normalized;
    }
    std::vector<TimeEvent> events;
    if (b.news) {
      TimeEvent e;
      e.has_speed = true;
      e.speed = b.playing ? 1.0f : 0.0f;
      e.has_bpm = true;
      e.bpm = b.tempo;
      e.has_beat = true;
      e.beat = b.beat;
      e.has_signature = true;
      e.beats_per_bar = 4;
      e.beat_unit = 4;
      events.push_back(e);
      context.state = VST3_CONTEXT_TEMPO_VALID | VST3_CONTEXT_PROJECT_TIME_MUSIC_VALID | VST3_CONTEXT_TIME_SIG_VALID |
                      (b.playing ? VST3_CONTEXT_PLAYING : 0u);
      context.tempo = b.tempo;
      context.project_time_music = b.beat;
      context.time_sig_numerator = 4;
      context.time_sig_denominator = 4;
    }
    processor_run(&vst3, {const_cast<float*>(input.data()) + at, from_vst3.data() + at, static_cast<int32_t>(b.n),
                          &changes, nullptr, &context});
    changes_init(&changes);

    test_host_set_events(&lv2, events);
    memcpy(lv2.in.data(), input.data() + at, b.n * sizeof(float));
    lv2.descriptor->run(lv2.handle, b.n);
    memcpy(from_lv2.data() + at, lv2.out.data(), b.n * sizeof(float));
    at += b.n;
  }
  processor_delete(&vst3);
  size_t first_difference = total;
  for (size_t i = 0; i < total && first_difference == total; ++i)
    if (memcmp(&from_vst3[i], &from_lv2[i], sizeof(float)) != 0) first_difference = i;
  EXPECT_EQ(total, first_difference) << "first differing sample";
  float peak = 0;
  for (float v : from_vst3) peak = std::fmax(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01f);  // the comparison is not between two silences
}

// Info entries and parameters of two blocks: equal except "format", which is given.
void expect_same_but_format(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const char* format_a,
                            const char* format_b) {
  state_archive x, y;
  ASSERT_EQ(0, state_archive_load(&x, a.data(), a.size()));
  ASSERT_EQ(0, state_archive_load(&y, b.data(), b.size()));
  const char* keys[] = {"id", "version_major", "version_minor", "version_revision", "version_build",
                        "platform", "sample_rate"};
  for (const char* k : keys) {
    uint64_t lx = 0, ly = 0;
    const void* vx = state_map_find(x.info, k, strlen(k), &lx);
    const void* vy = state_map_find(y.info, k, strlen(k), &ly);
    ASSERT_TRUE(vx && vy) << k;
    EXPECT_TRUE(lx == ly && memcmp(vx, vy, lx) == 0) << k;
  }
  uint64_t lx = 0, ly = 0;
  const void* fx = state_map_find(x.info, "format", 6, &lx);
  const void* fy = state_map_find(y.info, "format", 6, &ly);
  EXPECT_EQ(std::string(format_a), std::string(static_cast<const char*>(fx), lx));
  EXPECT_EQ(std::string(format_b), std::string(static_cast<const char*>(fy), ly));
  float vx[32], vy[32];
  state_archive_free(&x);
  state_archive_free(&y);
  ASSERT_EQ(0, state_block_accept(a.data(), a.size(), vx));
  ASSERT_EQ(0, state_block_accept(b.data(), b.size(), vy));
  EXPECT_EQ(0, memcmp(vx, vy, sizeof vx));
}

TEST_F(CrossFormat, StateBlocksMoveBothWaysAndDifferOnlyInFormat) {
  static TestHost lv2;
  ASSERT_NE(nullptr, lv2_open(&lv2));
  for (const SessionSetting& s : kSessionSettings) lv2.controls[LV2_PORT_FIRST_INPUT + s.index] = plain_of(s.index, s.normalized);
  lv2.controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION] = 33;
  lv2.controls[LV2_PORT_ENABLED] = 0;  // bypassed
  lv2.descriptor->activate(lv2.handle);
  lv2_run(&lv2, 64);
  const std::vector<uint8_t> from_lv2 = lv2_save(&lv2);
  ASSERT_FALSE(from_lv2.empty());

  // Into the VST3 processor: the next block takes it whole; its own save then says the same.
  HostProcessor vst3 = processor_new(module);
  processor_start(&vst3, kRate);
  ASSERT_EQ(VST3_OK, processor_load(&vst3, from_lv2));
  static float buffer[64];
  processor_run(&vst3, {buffer, buffer, 64, nullptr, nullptr, nullptr});
  const std::vector<uint8_t> from_vst3 = processor_save(&vst3);
  expect_same_but_format(from_lv2, from_vst3, "lv2", "vst3");
  processor_delete(&vst3);

  // Into the VST3 controller.
  Vst3EditController* c = controller_new(module);
  ASSERT_EQ(VST3_OK, controller_load(c, from_lv2));
  EXPECT_DOUBLE_EQ(0.33, c->table->get_param_normalized(c, param_id(PARAM_POSITION)));
  EXPECT_EQ(1.0, c->table->get_param_normalized(c, param_id(PARAM_BYPASS)));
  for (const SessionSetting& s : kSessionSettings) {
    EXPECT_DOUBLE_EQ(param_to_normalized(s.index, plain_of(s.index, s.normalized)),
                     c->table->get_param_normalized(c, param_id(s.index)))
        << s.index;
  }
  controller_delete(c);

  // And the VST3 block back into a fresh LV2 instance. Its control ports stay unconnected:
  // an LV2 host's port values would otherwise override the restored ones on the next run.
  static TestHost other;
  ASSERT_NE(nullptr, lv2_open(&other));
  for (uint32_t port = LV2_PORT_FIRST_INPUT; port < LV2_PORT_FIRST_OUTPUT; ++port)
    other.descriptor->connect_port(other.handle, port, nullptr);
  other.descriptor->activate(other.handle);
  ASSERT_EQ(LV2_STATE_SUCCESS, lv2_restore(&other, from_vst3));
  lv2_run(&other, 64);
  const std::vector<uint8_t> again = lv2_save(&other);
  EXPECT_EQ(from_lv2, again);
}

}  // namespace

// The processor through its interface tables: buses and arrangements, the two parameter
// passes of a block, conditioning of host values, the transport, output reports, blocks
// without buffers, and audio that is bit for bit the engine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "alloc_counter.h"
#include "dsp/engine.h"
#include "host.h"
#include "state/state_block.h"

namespace {

class Processor : public ::testing::Test {
 protected:
  void SetUp() override {
    module = host_shared_module();
    ASSERT_NE(nullptr, module) << "cannot load " << host_module_path();
    p = processor_new(module);
    ASSERT_NE(nullptr, p.component);
    ASSERT_NE(nullptr, p.audio);
    changes_init(&in);
    changes_init(&out);
    input.assign(8192, 0.0f);
    output.assign(8192, 0.0f);
    for (size_t i = 0; i < input.size(); ++i) input[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
  }
  void TearDown() override { processor_delete(&p); }

  // One block of n samples with the pending changes; both lists are emptied for the next.
  vst3_result run(int32_t n, Vst3ProcessContext* context = nullptr) {
    changes_init(&out);
    const vst3_result r = processor_run(&p, {input.data(), output.data(), n, &in, &out, context});
    changes_init(&in);
    return r;
  }

  // The value the engine holds for index, read back through a state save.
  float engine_value(uint32_t index) {
    const std::vector<uint8_t> block = processor_save(&p);
    float values[32];
    EXPECT_EQ(0, state_block_accept(block.data(), block.size(), values));
    return values[index];
  }

  // The single point reported for an output in the last block, or false.
  bool reported(uint32_t index, int32_t* offset, double* value) {
    const HostQueue* q = changes_find(&out, param_id(index));
    if (!q) return false;
    EXPECT_EQ(1, q->count);
    *offset = q->offsets[0];
    *value = q->values[0];
    return true;
  }

  HostModule* module = nullptr;
  HostProcessor p{};
  HostChanges in, out;
  std::vector<float> input, output;
};

TEST_F(Processor, OffersOneMonoBusEachWayAMidiInputAnd32BitSamplesOnly) {
  Vst3Component* c = p.component;
  Vst3AudioProcessor* a = p.audio;
  EXPECT_EQ(1, c->table->get_bus_count(c, VST3_MEDIA_AUDIO, VST3_DIRECTION_INPUT));
  EXPECT_EQ(1, c->table->get_bus_count(c, VST3_MEDIA_AUDIO, VST3_DIRECTION_OUTPUT));
  EXPECT_EQ(1, c->table->get_bus_count(c, VST3_MEDIA_EVENT, VST3_DIRECTION_INPUT));
  EXPECT_EQ(0, c->table->get_bus_count(c, VST3_MEDIA_EVENT, VST3_DIRECTION_OUTPUT));
  Vst3BusInfo bus;
  ASSERT_EQ(VST3_OK, c->table->get_bus_info(c, VST3_MEDIA_AUDIO, VST3_DIRECTION_OUTPUT, 0, &bus));
  EXPECT_EQ(1, bus.channel_count);
  EXPECT_EQ(u"Output", std::u16string(bus.name));
  EXPECT_EQ(VST3_BUS_MAIN, bus.bus_type);
  EXPECT_EQ(1u, bus.flags);
  EXPECT_EQ(VST3_INVALID_ARGUMENT, c->table->get_bus_info(c, VST3_MEDIA_AUDIO, VST3_DIRECTION_INPUT, 1, &bus));
  // The pedal's way in: one event input of 16 MIDI channels, which a host may switch on or
  // off with no effect on the audio.
  ASSERT_EQ(VST3_OK, c->table->get_bus_info(c, VST3_MEDIA_EVENT, VST3_DIRECTION_INPUT, 0, &bus));
  EXPECT_EQ(VST3_MEDIA_EVENT, bus.media_type);
  EXPECT_EQ(16, bus.channel_count);
  EXPECT_EQ(u"MIDI In", std::u16string(bus.name));
  EXPECT_EQ(VST3_BUS_MAIN, bus.bus_type);
  EXPECT_EQ(VST3_OK, c->table->activate_bus(c, VST3_MEDIA_EVENT, VST3_DIRECTION_INPUT, 0, 1));
  EXPECT_EQ(VST3_OK, c->table->activate_bus(c, VST3_MEDIA_EVENT, VST3_DIRECTION_INPUT, 0, 0));
  EXPECT_EQ(VST3_INVALID_ARGUMENT, c->table->get_bus_info(c, VST3_MEDIA_EVENT, VST3_DIRECTION_INPUT, 1, &bus));
  EXPECT_EQ(VST3_INVALID_ARGUMENT, c->table->get_bus_info(c, VST3_MEDIA_EVENT, VST3_DIRECTION_OUTPUT, 0, &bus));
  EXPECT_EQ(VST3_INVALID_ARGUMENT, c->table->activate_bus(c, VST3_MEDIA_EVENT, VST3_DIRECTION_OUTPUT, 0, 1));
  EXPECT_EQ(VST3_INVALID_ARGUMENT, c->table->activate_bus(c, VST3_MEDIA_AUDIO, 2, 0, 1));

  const vst3_speaker_arrangement M = VST3_SPEAKER_MONO, S = VST3_SPEAKER_STEREO;
  struct Case {
    vst3_speaker_arrangement in, out;
    int32_t ins, outs;
    vst3_result result;
  } cases[] = {{M, M, 1, 1, VST3_OK},    {S, S, 1, 1, VST3_FALSE}, {M, S, 1, 1, VST3_FALSE},
               {S, M, 1, 1, VST3_FALSE}, {M, M, 2, 1, VST3_FALSE}, {M, M, 0, 1, VST3_FALSE},
               {M, M, -1, 1, VST3_INVALID_ARGUMENT}};
  for (const Case& k : cases) {
    vst3_speaker_arrangement ins[2] = {k.in, k.in}, outs[2] = {k.out, k.out};
    EXPECT_EQ(k.result, a->table->set_bus_arrangements(a, ins, k.ins, outs, k.outs)) << k.ins << " " << k.in;
  }
  vst3_speaker_arrangement arrangement = 0;
  EXPECT_EQ(VST3_OK, a->table->get_bus_arrangement(a, VST3_DIRECTION_INPUT, 0, &arrangement));
  EXPECT_EQ(VST3_SPEAKER_MONO, arrangement);
  EXPECT_EQ(VST3_INVALID_ARGUMENT, a->table->get_bus_arrangement(a, VST3_DIRECTION_OUTPUT, 1, &arrangement));

  EXPECT_EQ(VST3_OK, a->table->can_process_sample_size(a, VST3_SAMPLE_32));
  EXPECT_EQ(VST3_NOT_IMPLEMENTED, a->table->can_process_sample_size(a, VST3_SAMPLE_64));
  EXPECT_EQ(0u, a->table->get_latency_samples(a));
  EXPECT_EQ(0u, a->table->get_tail_samples(a));
  EXPECT_EQ(VST3_NOT_IMPLEMENTED, a->table->set_processing(a, 1));
  EXPECT_EQ(VST3_NOT_IMPLEMENTED, c->table->set_io_mode(c, 0));

  uint8_t cid[16];
  EXPECT_EQ(VST3_OK, c->table->get_controller_class_id(c, cid));
  Vst3ClassInfo info;
  module->factory->table->get_class_info(module->factory, 1, &info);
  EXPECT_EQ(0, memcmp(cid, info.cid, 16));
  EXPECT_EQ(VST3_FALSE, c->table->get_controller_class_id(c, nullptr));

  void* face = nullptr;
  ASSERT_EQ(VST3_OK, c->table->query_interface(c, VST3_IPROCESSCONTEXTREQUIREMENTS_IID.bytes, &face));
  auto* requirements = static_cast<Vst3ProcessContextRequirements*>(face);
  EXPECT_EQ(0u, requirements->table->get_process_context_requirements(requirements));
  requirements->table->release(requirements);

  Vst3Unknown context = {nullptr};
  EXPECT_EQ(VST3_FALSE, c->table->initialize(c, &context));  // already initialised
  EXPECT_EQ(VST3_OK, c->table->terminate(c));
  EXPECT_EQ(VST3_OK, c->table->initialize(c, &context));
}

// One host point: a parameter's normalised value at a sample of the whole run.
struct Point {
  uint32_t sample;
  uint32_t index;
  double normalized;
};

// The engine itself, at 48 kHz, given each point's conditioned plain value at its sample.
std::vector<float> engine_with_points(const std::vector<float>& input, size_t n, const std::vector<Point>& points) {
  static Engine e;
  engine_init(&e);
  engine_set_defaults(&e);
  engine_set_sample_rate(&e, 48000);
  engine_reset(&e);
  std::vector<float> out(n);
  size_t done = 0;
  for (const Point& pt : points) {
    if (pt.sample > done) engine_process(&e, input.data() + done, out.data() + done, uint32_t(pt.sample - done));
    done = std::max<size_t>(done, pt.sample);
    engine_set_parameter(&e, pt.index, float(param_condition(pt.index, param_to_plain(pt.index, pt.normalized))));
  }
  engine_process(&e, input.data() + done, out.data() + done, uint32_t(n - done));
  return out;
}

// The processor over consecutive blocks of input from sample 0, each with its points
// (offsets within the block); the blocks' audio in a row.
std::vector<float> processor_blocks(HostProcessor* p, const std::vector<float>& input, const std::vector<int32_t>& blocks,
                                    const std::vector<Point>& points, vst3_param_id id) {
  static HostChanges in, out;
  std::vector<float> got;
  uint32_t at = 0;
  for (int32_t n : blocks) {
    changes_init(&in);
    changes_init(&out);
    for (const Point& pt : points) {
      if (pt.sample >= at && pt.sample < at + uint32_t(n)) changes_add(&in, id, int32_t(pt.sample - at), pt.normalized);
    }
    std::vector<float> block(input.begin() + at, input.begin() + at + n);
    EXPECT_EQ(VST3_OK, processor_run(p, {block.data(), block.data(), n, &in, &out, nullptr}));
    got.insert(got.end(), block.begin(), block.end());
    at += uint32_t(n);
  }
  return got;
}

// Other parameters than the pedal take the point at offset 0 before the block's audio and
// the block's last point after it, for the next block; points in between are never used.
TEST_F(Processor, TakesTheOtherParametersPointAtZeroBeforeTheAudioAndTheLastPointAfterIt) {
  processor_start(&p, 48000);
  const std::vector<Point> points = {{0, PARAM_MIX, 0.2}, {64, PARAM_MIX, 0.5}, {200, PARAM_MIX, 0.9},
                                     {356, PARAM_MIX, 0.4}};  // a lone point inside the second block
  const std::vector<float> got = processor_blocks(&p, input, {256, 256, 256}, points, param_id(PARAM_MIX));
  EXPECT_FLOAT_EQ(40.0f, engine_value(PARAM_MIX));
  const std::vector<float> want =
      engine_with_points(input, 768, {{0, PARAM_MIX, 0.2}, {256, PARAM_MIX, 0.9}, {512, PARAM_MIX, 0.4}});
  ASSERT_EQ(want.size(), got.size());
  EXPECT_EQ(0, memcmp(want.data(), got.data(), want.size() * sizeof(float)));
}

// The pedal's points take effect where they lie: a host that maps a MIDI pedal to the
// position delivers each controller value at its own offset, and the audio is bit for bit the
// engine's with the same values at the same samples, whatever the blocks.
TEST_F(Processor, ThePedalsPointsTakeEffectWhereTheyLieInTheBlock) {
  processor_start(&p, 48000);
  // A 7-bit pedal swept from heel to toe, a controller value every 41 samples, some landing
  // on a block's first or last sample, two at one offset (the later wins).
  std::vector<Point> sweep;
  for (uint32_t k = 0; k <= 127; ++k) sweep.push_back({5 + 41 * k, PARAM_POSITION, k / 127.0});
  sweep.push_back({sweep.back().sample, PARAM_POSITION, 0.5});
  const std::vector<float> got =
      processor_blocks(&p, input, {512, 1, 256, 41, 1000, 7, 2048, 333, 1111}, sweep, param_id(PARAM_POSITION));
  const uint32_t at = uint32_t(got.size());
  const std::vector<float> want = engine_with_points(input, at, sweep);
  ASSERT_EQ(want.size(), got.size());
  EXPECT_EQ(0, memcmp(want.data(), got.data(), want.size() * sizeof(float)));
  EXPECT_FLOAT_EQ(50.0f, engine_value(PARAM_POSITION));
}

TEST_F(Processor, ConditionsHostValuesByTheParameterKind) {
  processor_start(&p, 48000);
  struct Case {
    uint32_t index;
    double normalized;
    float plain;
  } cases[] = {
      {PARAM_BYPASS, 0.49, 0.0f},          {PARAM_BYPASS, 0.5, 1.0f},
      {PARAM_LFO_ON, 0.4999, 0.0f},        {PARAM_LFO_ON, 0.5, 1.0f},
      {PARAM_LFO_SYNC_RATE, 7.0 / 23, 8},  {PARAM_LFO_SYNC_RATE, 0.5, 13},  // 12.5 rounds away from zero
      {PARAM_LFO_SYNC_RATE, -0.5, 1},      {PARAM_LFO_SYNC_RATE, 1.0, 24},
      {PARAM_LFO_FREE_RATE, 0.5, 2.0f},    {PARAM_ENV_ATTACK, 1.0, 1000.0f},
      {PARAM_POSITION, 2.0, 100.0f},       {PARAM_LFO_BIAS, -1.0, -100.0f},
  };
  for (const Case& c : cases) {
    changes_add(&in, param_id(c.index), 0, c.normalized);
    ASSERT_EQ(VST3_OK, run(32));
    EXPECT_FLOAT_EQ(c.plain, engine_value(c.index)) << c.index << " at " << c.normalized;
  }
  // A NaN from the host is not taken.
  changes_add(&in, param_id(PARAM_POSITION), 0, NAN);
  ASSERT_EQ(VST3_OK, run(32));
  EXPECT_FLOAT_EQ(100.0f, engine_value(PARAM_POSITION));
}

TEST_F(Processor, IgnoresOutputIdsUnknownIdsAndEmptyQueues) {
  processor_start(&p, 48000);
  ASSERT_EQ(VST3_OK, run(64));
  const std::vector<uint8_t> before = processor_save(&p);
  for (uint32_t index = PARAM_OUT_POSITION; index <= PARAM_OUT_ENV; ++index) changes_add(&in, param_id(index), 0, 0.9);
  changes_add(&in, 0x12345678, 0, 0.9);
  changes_add(&in, 0xFFFFFFFF, 0, 0.9);
  changes_add_empty(&in, param_id(PARAM_MIX));
  ASSERT_EQ(VST3_OK, run(64));
  EXPECT_EQ(before, processor_save(&p));
}

TEST_F(Processor, GivesSilenceWithoutReadingInputWhenOnlyTheInputBusIsActive) {
  processor_start(&p, 48000, /*input_bus=*/true, /*output_bus=*/false);
  const std::vector<float> dry = input;
  std::fill(output.begin(), output.end(), 1.0f);
  changes_add(&in, param_id(PARAM_MIX), 0, 0.25);
  ASSERT_EQ(VST3_OK, run(512));
  for (int i = 0; i < 512; ++i) ASSERT_EQ(0.0f, output[i]) << i;
  EXPECT_EQ(1.0f, output[512]);  // nothing beyond the block
  EXPECT_EQ(dry, input);
  EXPECT_FLOAT_EQ(25.0f, engine_value(PARAM_MIX));  // changes are still taken
}

// A host (the validator among them) may leave silence flags set on the buses; the output's
// must say what the block really wrote.
TEST_F(Processor, OutputSilenceFlagsTellWhatTheBlockWrote) {
  processor_start(&p, 48000);
  uint64_t flags = 1;
  ASSERT_EQ(VST3_OK, processor_run(&p, {input.data(), output.data(), 256, &in, &out, nullptr, &flags}));
  EXPECT_EQ(0u, flags);
  EXPECT_NE(0.0f, output[100]);

  HostProcessor muted = processor_new(module);
  processor_start(&muted, 48000, /*input_bus=*/true, /*output_bus=*/false);
  flags = 0;
  ASSERT_EQ(VST3_OK, processor_run(&muted, {input.data(), output.data(), 256, &in, &out, nullptr, &flags}));
  EXPECT_EQ(1u, flags);
  processor_delete(&muted);
}

// The shapes of block a validator sends to flush parameters: no buses, buses without
// channels, null channel arrays and null channel pointers, with or without samples.
TEST_F(Processor, ProcessesNothingButTakesChangesFromBlocksWithoutBuffers) {
  processor_start(&p, 48000);
  float* null_channels[1] = {nullptr};
  struct Case {
    const char* what;
    int32_t samples, buses, channels;
    bool arrays;
    float** channel_array;
  } cases[] = {
      {"no buses", 0, 0, 0, false, nullptr},
      {"no buses, samples", 64, 0, 0, false, nullptr},
      {"zero channels", 0, 1, 0, true, nullptr},
      {"zero channels, samples", 64, 1, 0, true, nullptr},
      {"null channel array", 64, 1, 1, true, nullptr},
      {"null channel pointer", 64, 1, 1, true, null_channels},
      {"negative samples", -5, 1, 1, true, null_channels},
  };
  double normalized = 0.1;
  for (const Case& c : cases) {
    Vst3AudioBusBuffers buses[2] = {};
    buses[0].num_channels = c.channels;
    buses[0].channel_buffers32 = c.channel_array;
    buses[1] = buses[0];
    Vst3ProcessData d = {};
    d.symbolic_sample_size = VST3_SAMPLE_32;
    d.num_samples = c.samples;
    d.num_inputs = c.buses;
    d.num_outputs = c.buses;
    d.inputs = c.arrays ? &buses[0] : nullptr;
    d.outputs = c.arrays ? &buses[1] : nullptr;
    changes_add(&in, param_id(PARAM_MIX), 0, normalized);
    d.input_parameter_changes = changes_face(&in);
    changes_init(&out);
    d.output_parameter_changes = changes_face(&out);
    EXPECT_EQ(VST3_OK, p.audio->table->process(p.audio, &d)) << c.what;
    changes_init(&in);
    EXPECT_FLOAT_EQ(static_cast<float>(normalized * 100), engine_value(PARAM_MIX)) << c.what;
    normalized += 0.1;
  }
  // And the same shapes while processing is off (outputs would be zeroed).
  processor_start(&p, 48000, true, false);
  for (const Case& c : cases) {
    Vst3AudioBusBuffers buses[2] = {};
    buses[0].num_channels = c.channels;
    buses[0].channel_buffers32 = c.channel_array;
    buses[1] = buses[0];
    Vst3ProcessData d = {};
    d.num_samples = c.samples;
    d.num_inputs = c.buses;
    d.num_outputs = c.buses;
    d.inputs = c.arrays ? &buses[0] : nullptr;
    d.outputs = c.arrays ? &buses[1] : nullptr;
    EXPECT_EQ(VST3_OK, p.audio->table->process(p.audio, &d)) << c.what;
  }
  EXPECT_EQ(VST3_OK, p.audio->table->process(p.audio, nullptr));
}

Vst3ProcessContext tempo_context(double tempo, bool playing, double position = 0) {
  Vst3ProcessContext c = {};
  c.state = VST3_CONTEXT_TEMPO_VALID | (playing ? VST3_CONTEXT_PLAYING | VST3_CONTEXT_PROJECT_TIME_MUSIC_VALID : 0);
  c.sample_rate = 48000;
  c.tempo = tempo;
  c.project_time_music = position;
  return c;
}

void set_synchronised_lfo(HostChanges* in) {
  changes_add(in, param_id(PARAM_LFO_ON), 0, 1.0);
  changes_add(in, param_id(PARAM_LFO_SYNC), 0, 1.0);
}

// Activation resets the engine's tempo to 120 BPM; the first block after it must take the
// host's transport again even though the host sends the very context it sent before. A new
// sync rate in that block is computed first with the engine's tempo, so only a re-applied
// transport brings the LFO to the host's 240 BPM.
TEST_F(Processor, AppliesTheTransportOnTheFirstBlockAfterActivation) {
  Vst3ProcessContext fast = tempo_context(240, false);
  const double rate_11 = 10.0 / 23;  // sync rate 11: two cycles per quarter note
  processor_start(&p, 48000);
  set_synchronised_lfo(&in);
  ASSERT_EQ(VST3_OK, run(300, &fast));
  p.component->table->set_active(p.component, 0);
  p.component->table->set_active(p.component, 1);
  changes_add(&in, param_id(PARAM_LFO_SYNC_RATE), 0, rate_11);
  ASSERT_EQ(VST3_OK, run(300, &fast));
  int32_t offset = 0;
  double after_reactivation = 0;
  ASSERT_TRUE(reported(PARAM_OUT_LFO_PHASE, &offset, &after_reactivation));
  EXPECT_NEAR(300 * 8.0 / 48000, after_reactivation, 1e-4);  // 8 Hz, not the 4 Hz of 120 BPM

  // The same as a processor's very first block.
  HostProcessor once = processor_new(module);
  processor_start(&once, 48000);
  set_synchronised_lfo(&in);
  changes_add(&in, param_id(PARAM_LFO_SYNC_RATE), 0, rate_11);
  changes_init(&out);
  ASSERT_EQ(VST3_OK, processor_run(&once, {input.data(), output.data(), 300, &in, &out, &fast}));
  double first_block = 0;
  ASSERT_TRUE(reported(PARAM_OUT_LFO_PHASE, &offset, &first_block));
  EXPECT_EQ(first_block, after_reactivation);
  processor_delete(&once);
}

// While playing at a fixed song position, every block that applies the transport re-phases
// the synchronised LFO to that position. Dropping the tempo is a change for one block only.
TEST_F(Processor, ReportsATempoThatBecameInvalidAsAChangeForOneBlock) {
  processor_start(&p, 48000);
  set_synchronised_lfo(&in);
  Vst3ProcessContext with_tempo = tempo_context(120, true, 0);
  Vst3ProcessContext without_tempo = with_tempo;
  without_tempo.state &= ~VST3_CONTEXT_TEMPO_VALID;
  int32_t offset = 0;
  double first = 0, third = 0;
  ASSERT_EQ(VST3_OK, run(480, &with_tempo));
  ASSERT_TRUE(reported(PARAM_OUT_LFO_PHASE, &offset, &first));
  ASSERT_EQ(VST3_OK, run(480, &without_tempo));  // re-phased: the same phase, nothing to report
  EXPECT_FALSE(reported(PARAM_OUT_LFO_PHASE, &offset, &third));
  ASSERT_EQ(VST3_OK, run(480, &without_tempo));  // no change: the LFO runs on from there
  ASSERT_TRUE(reported(PARAM_OUT_LFO_PHASE, &offset, &third));
  EXPECT_NEAR(2 * first, third, 1e-5);
}

// A tempo that is not a finite positive float (1e300 and 4e38 are infinite as one, 1e-50 is
// zero) is ignored: the synchronised LFO runs on at the last sane tempo, and the audio stays
// finite. Each hostile block is followed by a sane one, so that both changes are taken.
TEST_F(Processor, IgnoresHostTempoThatIsNoFinitePositiveFloat) {
  const double inf = std::numeric_limits<double>::infinity();
  const double hostile[] = {NAN, inf, -inf, 1e300, -1e300, 4e38, 0, -120, 1e-50};
  processor_start(&p, 48000);
  set_synchronised_lfo(&in);
  changes_add(&in, param_id(PARAM_LFO_SYNC_RATE), 0, 10.0 / 23);  // two cycles per quarter note
  changes_add(&in, param_id(PARAM_LFO_AMOUNT), 0, 1.0);
  Vst3ProcessContext sane = tempo_context(240, false);
  ASSERT_EQ(VST3_OK, run(300, &sane));
  int32_t offset = 0;
  double previous = 0;
  ASSERT_TRUE(reported(PARAM_OUT_LFO_PHASE, &offset, &previous));
  for (double tempo : hostile) {
    Vst3ProcessContext bad = tempo_context(tempo, false);
    for (Vst3ProcessContext* context : {&bad, &sane}) {
      ASSERT_EQ(VST3_OK, run(300, context)) << tempo;
      for (int32_t i = 0; i < 300; ++i) ASSERT_TRUE(std::isfinite(output[i])) << tempo;
      double phase = 0;
      ASSERT_TRUE(reported(PARAM_OUT_LFO_PHASE, &offset, &phase)) << tempo;
      // 8 Hz at 240 BPM: 300 samples at 48 kHz are 0.05 of a cycle.
      EXPECT_NEAR(0.05, std::fmod(phase - previous + 1.0, 1.0), 1e-4) << tempo;
      previous = phase;
    }
  }
  // A song position of the same kinds, while playing, leaves the audio finite too.
  for (double position : {double(NAN), inf, -inf, 1e300, -4.0}) {
    Vst3ProcessContext bad = tempo_context(240, true, position);
    ASSERT_EQ(VST3_OK, run(300, &bad)) << position;
    for (int32_t i = 0; i < 300; ++i) ASSERT_TRUE(std::isfinite(output[i])) << position;
  }
}

TEST_F(Processor, ReportsThePositionOutputOnlyWhenItMovesFromItsLastReport) {
  processor_start(&p, 48000);
  int32_t offset = 0;
  double value = 0;
  ASSERT_EQ(VST3_OK, run(64));
  EXPECT_FALSE(reported(PARAM_OUT_POSITION, &offset, &value));  // still 50 from initialize
  changes_add(&in, param_id(PARAM_POSITION), 0, 0.25);
  ASSERT_EQ(VST3_OK, run(64));
  ASSERT_TRUE(reported(PARAM_OUT_POSITION, &offset, &value));
  EXPECT_EQ(63, offset);
  EXPECT_NEAR(0.25, value, 1e-7);
  ASSERT_EQ(VST3_OK, run(64));
  EXPECT_FALSE(reported(PARAM_OUT_POSITION, &offset, &value));
  // A block without an output list still moves the last report on; nothing is sent later.
  changes_add(&in, param_id(PARAM_POSITION), 0, 0.75);
  changes_init(&out);
  ASSERT_EQ(VST3_OK, processor_run(&p, {input.data(), output.data(), 64, &in, nullptr, nullptr}));
  changes_init(&in);
  ASSERT_EQ(VST3_OK, run(64));
  EXPECT_FALSE(reported(PARAM_OUT_POSITION, &offset, &value));
}

// A loud input drives the envelope output far beyond -1..1 (to either side, by the sign of
// the amount); hosts still get normalised values inside 0..1 for every output.
TEST_F(Processor, ReportsEveryOutputInsideZeroToOne) {
  processor_start(&p, 48000);
  for (float& x : input) x *= 40.0f;
  changes_add(&in, param_id(PARAM_ENV_ON), 0, 1.0);
  changes_add(&in, param_id(PARAM_ENV_ATTACK), 0, 0.0);
  changes_add(&in, param_id(PARAM_LFO_ON), 0, 1.0);
  struct Case {
    double amount;  // normalised: 1 is +100 %, 0 is -100 %
    double envelope_report;
  } cases[] = {{1.0, 1.0}, {0.0, 0.0}};
  for (const Case& k : cases) {
    changes_add(&in, param_id(PARAM_ENV_AMOUNT), 0, k.amount);
    double last = -1;
    for (int block = 0; block < 20; ++block) {
      ASSERT_EQ(VST3_OK, run(512));
      for (int32_t q = 0; q < out.count; ++q) {
        for (int32_t i = 0; i < out.queues[q].count; ++i) {
          EXPECT_GE(out.queues[q].values[i], 0.0) << out.queues[q].id;
          EXPECT_LE(out.queues[q].values[i], 1.0) << out.queues[q].id;
        }
      }
      int32_t offset = 0;
      double value = 0;
      if (reported(PARAM_OUT_ENV, &offset, &value)) last = value;
    }
    EXPECT_EQ(k.envelope_report, last) << k.amount;
  }
}

// A refused rate changes nothing: every later activation still runs at the last accepted
// one, sample for sample like a processor that was set up at that rate again instead.
TEST_F(Processor, RefusesSampleRatesOutsideTheEnginesRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double rate;
    vst3_result result;
  } cases[] = {
      {0, VST3_FALSE},          {-48000, VST3_FALSE}, {NAN, VST3_FALSE},  {inf, VST3_FALSE},
      {-inf, VST3_FALSE},       {1e300, VST3_FALSE},  {100, VST3_FALSE},  {7999.999, VST3_FALSE},
      {768000.001, VST3_FALSE}, {8000, VST3_OK},      {768000, VST3_OK},  {44100, VST3_OK},
  };
  HostProcessor twin = processor_new(module);
  processor_start(&twin, 44100);
  processor_start(&p, 44100);
  std::vector<float> want(512);
  for (const Case& k : cases) {
    Vst3ProcessSetup setup = {0, VST3_SAMPLE_32, 8192, k.rate};
    EXPECT_EQ(k.result, p.audio->table->setup_processing(p.audio, &setup)) << k.rate;
    if (k.result == VST3_OK) continue;
    processor_start(&twin, 44100);
    ASSERT_EQ(VST3_OK, processor_run(&twin, {input.data(), want.data(), 512, nullptr, nullptr, nullptr}));
    p.component->table->set_active(p.component, 0);
    p.component->table->set_active(p.component, 1);
    ASSERT_EQ(VST3_OK, run(512));
    EXPECT_EQ(0, memcmp(want.data(), output.data(), want.size() * sizeof(float))) << k.rate;
  }
  processor_delete(&twin);
  EXPECT_EQ(VST3_INVALID_ARGUMENT, p.audio->table->setup_processing(p.audio, nullptr));
}

// Over the whole supported range, with the pedal swept heel to toe, both modulations at full
// depth and a full-scale noise input, the output stays finite and within 30 dB of the input.
TEST_F(Processor, StaysFiniteAndBoundedOverTheSupportedRates) {
  std::vector<float> noise(4096);
  uint32_t seed = 12345;
  for (float& x : noise) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
  }
  for (double rate : {8000.0, 11025.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0, 768000.0}) {
    HostProcessor q = processor_new(module);
    processor_start(&q, rate);
    const int blocks = static_cast<int>(rate / 4096) + 1;  // a second of audio
    float peak = 0;
    for (int b = 0; b < blocks; ++b) {
      changes_init(&in);
      if (b == 0) {
        for (uint32_t index : {PARAM_LFO_ON, PARAM_LFO_AMOUNT, PARAM_LFO_FREE_RATE, PARAM_ENV_ON, PARAM_ENV_AMOUNT,
                               PARAM_MID_ON})
          changes_add(&in, param_id(index), 0, 1.0);
        changes_add(&in, param_id(PARAM_ENV_ATTACK), 0, 0.0);
      }
      changes_add(&in, param_id(PARAM_POSITION), 0, static_cast<double>(b % 16) / 15);
      ASSERT_EQ(VST3_OK, processor_run(&q, {noise.data(), output.data(), 4096, &in, nullptr, nullptr}));
      for (int32_t i = 0; i < 4096; ++i) {
        ASSERT_TRUE(std::isfinite(output[i])) << rate;
        peak = std::max(peak, std::fabs(output[i]));
      }
    }
    EXPECT_LT(peak, 32.0f) << rate;  // 5.3 at 8 kHz, less at higher rates
    processor_delete(&q);
  }
}

// ---- Audio against the engine driven directly ----

struct Automation {
  int block;
  uint32_t index;
  double normalized;
};

const Automation kAutomation[] = {
    {0, PARAM_LFO_ON, 1.0},       {0, PARAM_LFO_SYNC, 1.0},     {0, PARAM_ENV_ON, 1.0},
    {0, PARAM_LFO_WAVEFORM, 0.4}, {0, PARAM_LFO_SKEW, 0.3},     {0, PARAM_ENV_ATTACK, 0.2},
    {3, PARAM_POSITION, 0.8},     {5, PARAM_MID_ON, 1.0},       {7, PARAM_LFO_SYNC_RATE, 0.6},
    {9, PARAM_MIX, 0.6},          {11, PARAM_BYPASS, 1.0},      {14, PARAM_BYPASS, 0.0},
    {16, PARAM_LFO_SYNC_PHASE, 0.25},
};
const int32_t kBlockSizes[] = {64, 1, 333, 0, 1024, 17, 8192, 256, 480, 2, 700, 4000, 128, 129, 64, 96, 1000, 5};

// The reference: the engine itself, given what a VST3 host hands the processor.
std::vector<float> engine_reference(const std::vector<float>& input, double rate, double tempo) {
  static Engine e;
  engine_init(&e);
  engine_set_defaults(&e);
  engine_set_sample_rate(&e, static_cast<float>(rate));
  engine_reset(&e);
  std::vector<float> out;
  double position = 0, applied_position = -1;
  size_t at = 0;
  for (int b = 0; b < static_cast<int>(std::size(kBlockSizes)); ++b) {
    for (const Automation& a : kAutomation) {
      if (a.block == b)
        engine_set_parameter(&e, a.index, static_cast<float>(param_condition(a.index, param_to_plain(a.index, a.normalized))));
    }
    // The transport goes in on the first block and whenever the song position moved.
    if (position != applied_position) {
      TransportInfo t = {};
      t.valid = TRANSPORT_ROLLING | TRANSPORT_SPEED | TRANSPORT_TEMPO | TRANSPORT_POSITION;
      t.changed = t.valid;
      t.rolling = 1;
      t.speed = 1;
      t.tempo = static_cast<float>(tempo);
      t.position = position;
      engine_apply_transport(&e, &t);
      applied_position = position;
    }
    const int32_t n = kBlockSizes[b];
    out.resize(at + n);
    engine_process(&e, input.data() + at, out.data() + at, static_cast<uint32_t>(n));
    at += n;
    position += n * tempo / 60.0 / rate;
  }
  return out;
}

std::vector<float> processor_output(HostModule* module, const std::vector<float>& input, double rate, double tempo,
                                    bool in_place) {
  HostProcessor p = processor_new(module);
  processor_start(&p, rate);
  static HostChanges in, out;
  std::vector<float> result(input.size());
  if (in_place) result = input;
  double position = 0;
  size_t at = 0;
  for (int b = 0; b < static_cast<int>(std::size(kBlockSizes)); ++b) {
    changes_init(&in);
    changes_init(&out);
    for (const Automation& a : kAutomation) {
      if (a.block == b) changes_add(&in, param_id(a.index), 0, a.normalized);
    }
    Vst3ProcessContext c = tempo_context(tempo, true, position);
    const int32_t n = kBlockSizes[b];
    float* src = in_place ? result.data() + at : const_cast<float*>(input.data()) + at;
    processor_run(&p, {src, result.data() + at, n, &in, &out, &c});
    at += n;
    position += n * tempo / 60.0 / rate;
  }
  result.resize(at);
  processor_delete(&p);
  return result;
}

TEST_F(Processor, AudioIsBitForBitTheEnginesAtAnyRateAndInPlace) {
  std::vector<float> signal(20000);
  for (size_t i = 0; i < signal.size(); ++i)
    signal[i] = 0.6f * std::sin(0.031f * static_cast<float>(i)) + 0.2f * std::sin(0.0017f * static_cast<float>(i));
  for (double rate : {44100.0, 48000.0, 8000.0, 768000.0}) {
    const std::vector<float> want = engine_reference(signal, rate, 133);
    const std::vector<float> got = processor_output(module, signal, rate, 133, false);
    ASSERT_EQ(want.size(), got.size());
    EXPECT_EQ(0, memcmp(want.data(), got.data(), want.size() * sizeof(float))) << rate;
    EXPECT_EQ(got, processor_output(module, signal, rate, 133, true)) << rate;
    for (float v : got) ASSERT_TRUE(std::isfinite(v)) << rate;
  }
}

TEST_F(Processor, ProcessAllocatesNothing) {
  if (!alloc_count_available()) GTEST_SKIP() << "a sanitizer owns the allocator in this build";
  ASSERT_TRUE(alloc_count_attach(module));
  processor_start(&p, 48000);
  // A state save into a stream with room to spare proves that the counter sees the module's
  // own allocations (the stream itself allocates nothing then).
  MemoryStream stream;
  stream_init(&stream);
  stream.bytes.reserve(1 << 16);
  alloc_count_arm();
  const vst3_result saved = p.component->table->get_state(p.component, stream_face(&stream));
  EXPECT_GT(alloc_count_disarm(), 0);
  ASSERT_EQ(VST3_OK, saved);
  static HostChanges changes, outputs;
  static Vst3ProcessContext contexts[3] = {tempo_context(120, true, 0), tempo_context(90, false), {}};
  static float in_buffer[4096], out_buffer[4096];
  alloc_count_arm();
  for (int b = 0; b < 300; ++b) {
    changes_init(&changes);
    changes_init(&outputs);
    changes_add(&changes, param_id(b % 32), b % 3 == 0 ? 0 : 100, (b % 7) / 6.0);
    changes_add(&changes, param_id(PARAM_LFO_ON), 0, 1.0);
    Vst3ProcessContext* c = b % 5 == 4 ? nullptr : &contexts[b % 3];
    processor_run(&p, {in_buffer, out_buffer, 1 + (b * 97) % 4096, &changes, &outputs, c});
  }
  EXPECT_EQ(0, alloc_count_disarm());
}

TEST_F(Processor, SurvivesTheValidatorsStateTransitions) {
  Vst3Unknown context = {nullptr};
  for (int round = 0; round < 4; ++round) {
    processor_start(&p, 44100);
    ASSERT_EQ(VST3_OK, run(64));
    EXPECT_EQ(VST3_OK, p.component->table->set_active(p.component, 0));
    EXPECT_EQ(VST3_OK, p.component->table->set_active(p.component, 1));
    EXPECT_EQ(VST3_OK, p.component->table->set_active(p.component, 0));
    EXPECT_EQ(VST3_OK, p.component->table->terminate(p.component));
    EXPECT_EQ(VST3_OK, p.component->table->initialize(p.component, &context));
  }
  // Setup with a rate the engine cannot divide by is refused; activation then gives silence.
  Vst3ProcessSetup bad = {0, VST3_SAMPLE_32, 8192, 0.0};
  EXPECT_EQ(VST3_FALSE, p.audio->table->setup_processing(p.audio, &bad));
  p.component->table->activate_bus(p.component, VST3_MEDIA_AUDIO, VST3_DIRECTION_INPUT, 0, 1);
  p.component->table->activate_bus(p.component, VST3_MEDIA_AUDIO, VST3_DIRECTION_OUTPUT, 0, 1);
  EXPECT_EQ(VST3_OK, p.component->table->set_active(p.component, 1));
  std::fill(output.begin(), output.end(), 1.0f);
  ASSERT_EQ(VST3_OK, run(64));
  EXPECT_EQ(0.0f, output[0]);
}

}  // namespace

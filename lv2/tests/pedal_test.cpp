// A MIDI expression pedal on the events port: which messages move the pedal and to where,
// the moves at their offsets with each one glided in even steps, the host's own position
// port against the pedal and the port that says which of the two has the position, hostile
// MIDI, and how rough a 7-bit sweep sounds next to the same sweep by automation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/engine.h"
#include "lv2/lv2_pedal.h"
#include "test_host.h"

namespace {

std::vector<uint8_t> cc(uint8_t channel, uint8_t number, uint8_t value) {
  return {uint8_t(0xB0 | channel), number, value};
}

float seven(uint32_t v) { return 100.0f * float(v) / 127.0f; }
float fourteen(uint32_t v) { return 100.0f * float(v) / 16383.0f; }

TEST(PedalMidi, ReadsThePedalsControllersOfEveryChannelAndNothingElse) {
  const struct {
    const char* what;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<float> percents;  // what the messages said, in order
  } cases[] = {
      {"heel", {cc(0, 11, 0)}, {0.0f}},
      {"toe, last channel", {cc(15, 11, 127)}, {100.0f}},
      {"foot controller", {cc(3, 4, 64)}, {seven(64)}},
      {"14-bit", {cc(0, 11, 100), cc(0, 43, 99)}, {seven(100), fourteen(100 * 128 + 99)}},
      {"14-bit toe", {cc(2, 4, 127), cc(2, 36, 127)}, {seven(127), 100.0f}},
      {"a 14-bit pedal's next coarse value", {cc(0, 11, 100), cc(0, 43, 0), cc(0, 11, 101)},
       {seven(100), fourteen(100 * 128), fourteen(101 * 128)}},
      {"fine before any coarse", {cc(0, 43, 5), cc(0, 36, 5)}, {}},
      {"note on, off", {{0x90, 60, 100}, {0x80, 60, 0}}, {}},
      {"system exclusive", {{0xF0, 0x7E, 0x7F, 0xF7}, {0xF0, 11, 64}}, {}},
      {"running status", {{11, 64}, {11, 64, 0}}, {}},
      {"short and long", {{0xB0, 11}, {0xB0}, {}, {0xB0, 11, 64, 0}}, {}},
      {"data bytes of 0x80 and more", {{0xB0, 0x8B, 0x40}, {0xB0, 11, 0x80}, {0xB0, 11, 0xFF}}, {}},
      {"other controllers", {cc(0, 7, 100), cc(0, 1, 2), cc(0, 12, 3), cc(0, 44, 4), cc(0, 35, 5)}, {}},
      {"pitch bend and pressure", {{0xE0, 0, 64}, {0xD0, 11}, {0xA0, 11, 64}}, {}},
  };
  for (const auto& c : cases) {
    PedalMidi m{};
    std::vector<float> got;
    for (const auto& bytes : c.messages) {
      float percent = -1;
      if (pedal_midi_read(&m, bytes.data(), uint32_t(bytes.size()), &percent)) got.push_back(percent);
    }
    EXPECT_EQ(c.percents, got) << c.what;
  }
}

// The glide of one move from `from` to `to`, as the plug-in steps it: the value given to the
// engine at each step, the first at the move's own offset.
std::vector<float> glide_steps(float from, float to) {
  std::vector<float> steps;
  for (uint32_t k = 1; k < PEDAL_GLIDE_STEPS; ++k) steps.push_back(from + (to - from) * (float(k) / float(PEDAL_GLIDE_STEPS)));
  steps.push_back(to);
  return steps;
}

// A position for the engine at an absolute sample.
struct Change {
  uint32_t sample;
  float position;
};

// The engine alone, as the plug-in drives it from activation with every port at its default,
// the position changed at the given samples.
std::vector<float> engine_run(const std::vector<float>& input, const std::vector<Change>& changes) {
  static Engine e;
  engine_init(&e);
  engine_set_sample_rate(&e, 48000.0f);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) engine_set_parameter(&e, p, lv2_port_rows[p].def);
  engine_reset(&e);
  TransportInfo nothing{};
  engine_apply_transport(&e, &nothing);
  std::vector<float> out(input.size());
  uint32_t done = 0;
  for (const Change& c : changes) {
    if (c.sample > done) engine_process(&e, input.data() + done, out.data() + done, c.sample - done);
    done = std::max(done, c.sample);
    engine_set_parameter(&e, PARAM_POSITION, c.position);
  }
  engine_process(&e, input.data() + done, out.data() + done, uint32_t(input.size()) - done);
  return out;
}

// The changes a move at sample `at` from `from` to `to` makes.
void add_glide(std::vector<Change>* changes, uint32_t at, float from, float to) {
  for (float v : glide_steps(from, to)) {
    changes->push_back({at, v});
    at += PEDAL_GLIDE_STEP_SAMPLES;
  }
}

class PedalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(test_host_load(&host_, TEST_HOST_VIA, &why)) << why;
    ASSERT_TRUE(test_host_instantiate(&host_, 48000.0, FEATURE_ALL));
    test_host_connect_all(&host_, kBlock);
    host_.descriptor->activate(host_.handle);
    signal_.resize(8 * kBlock);
    for (size_t i = 0; i < signal_.size(); ++i) signal_[i] = 0.7f * std::sin(0.037f * float(i)) + 0.1f * float(i % 7) / 7.0f;
  }
  void TearDown() override { test_host_close(&host_); }

  // Block b of the signal with the given events; its audio appended to audio_.
  void run(uint32_t b, const std::vector<HostEvent>& events) {
    test_host_set_sequence(&host_, events);
    std::copy(signal_.begin() + b * kBlock, signal_.begin() + (b + 1) * kBlock, host_.in.begin());
    host_.descriptor->run(host_.handle, kBlock);
    audio_.insert(audio_.end(), host_.out.begin(), host_.out.begin() + kBlock);
  }
  static HostEvent midi(int64_t frames, std::vector<uint8_t> bytes) {
    HostEvent e;
    e.frames = frames;
    e.midi = std::move(bytes);
    return e;
  }
  float position_output() const { return host_.controls[LV2_PORT_FIRST_OUTPUT]; }
  float& position_port() { return host_.controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION]; }
  void expect_engine_audio(const std::vector<Change>& changes) {
    const std::vector<float> input(signal_.begin(), signal_.begin() + long(audio_.size()));
    const std::vector<float> want = engine_run(input, changes);
    ASSERT_EQ(want.size(), audio_.size());
    EXPECT_EQ(0, std::memcmp(want.data(), audio_.data(), want.size() * sizeof(float)));
  }

  static constexpr uint32_t kBlock = 512;
  TestHost host_;
  std::vector<float> signal_, audio_;
};

// Each move starts at its event's offset, wherever the event lies among time events and
// other MIDI, and glides there in even steps that go on into the next block.
TEST_F(PedalTest, APedalMovesThePositionAtItsEventsOffsetsGlidingEachMove) {
  HostEvent time;
  time.frames = 200;
  time.is_time = true;
  time.time.has_speed = true;
  time.time.speed = 1;
  run(0, {midi(0, {0x90, 60, 100}), midi(100, cc(0, 11, 0)), time, midi(300, {0xF0, 0x7E, 0x7F, 0xF7}),
          midi(505, cc(9, 4, 127))});
  run(1, {});
  run(2, {midi(7, cc(0, 11, 64)), midi(7, cc(0, 43, 1)), midi(400, cc(0, 11, 32))});
  run(3, {});
  std::vector<Change> changes;
  add_glide(&changes, 100, 50.0f, 0.0f);
  add_glide(&changes, 505, 0.0f, 100.0f);
  // The fine value at the coarse one's offset replaces its move before any step is taken.
  add_glide(&changes, 2 * kBlock + 7, 100.0f, fourteen(64 * 128 + 1));
  add_glide(&changes, 2 * kBlock + 400, fourteen(64 * 128 + 1), fourteen(32 * 128));
  expect_engine_audio(changes);
  EXPECT_FLOAT_EQ(fourteen(32 * 128), position_output()) << "the output shows what the engine uses";
}

// The host's own change of the position port and the pedal: the latest wins.
TEST_F(PedalTest, ThePositionPortsOwnChangeAndThePedalTheLatestWins) {
  run(0, {midi(0, cc(0, 11, 127))});
  EXPECT_FLOAT_EQ(100.0f, position_output());
  position_port() = 30.0f;  // the host moves the port: at once, the glide dropped
  run(1, {});
  EXPECT_FLOAT_EQ(30.0f, position_output());
  run(2, {});  // the port saying the same again changes nothing
  EXPECT_FLOAT_EQ(30.0f, position_output());
  run(3, {midi(10, cc(0, 11, 0))});
  EXPECT_FLOAT_EQ(0.0f, position_output());
  std::vector<Change> changes;
  add_glide(&changes, 0, 50.0f, 100.0f);
  changes.push_back({kBlock, 30.0f});
  add_glide(&changes, 3 * kBlock + 10, 30.0f, 0.0f);
  expect_engine_audio(changes);
}

// Port 39 says whether the pedal set the position last: lit by a pedal move, out again when
// the host's position port changes, a state is restored or the plug-in is activated anew.
TEST_F(PedalTest, TheMidiPedalPortIsLitWhileThePedalHasThePosition) {
  float& light = host_.controls[LV2_PORT_MIDI_PEDAL];
  light = -1.0f;  // written by every block
  struct Step {
    const char* what;
    std::vector<HostEvent> events;
    float port;  // the position port's value for the block; NaN: left as it is
    float lit;   // port 39 after the block
  };
  const float same = std::numeric_limits<float>::quiet_NaN();
  const Step steps[] = {
      {"nothing yet", {}, same, 0.0f},
      {"MIDI that is no pedal", {midi(0, {0x90, 60, 100}), midi(1, cc(0, 7, 9)), midi(2, {0xB0, 11})}, same, 0.0f},
      {"expression", {midi(100, cc(0, 11, 90))}, same, 1.0f},
      {"stays lit while the pedal rests", {}, same, 1.0f},
      {"the host's port saying the same again", {}, 50.0f, 1.0f},
      {"the host moves the port", {}, 30.0f, 0.0f},
      {"the foot controller on channel 16, 14-bit", {midi(0, cc(15, 4, 10)), midi(1, cc(15, 36, 3))}, same, 1.0f},
      {"the port and the pedal in one block: the pedal's event is the later", {midi(5, cc(0, 11, 20))}, 70.0f, 1.0f},
      {"a NaN on the port says nothing", {}, std::numeric_limits<float>::quiet_NaN(), 1.0f},
      {"the port again", {}, 10.0f, 0.0f},
  };
  uint32_t b = 0;
  for (const Step& s : steps) {
    if (s.port == s.port) position_port() = s.port;
    run(b++ % 8, s.events);
    EXPECT_EQ(s.lit, light) << s.what;
  }
  // A restored state sets the position: the pedal no longer has it.
  run(0, {midi(0, cc(0, 11, 64))});
  ASSERT_EQ(1.0f, light);
  StateStore store;
  const LV2_State_Interface* state = test_host_state(&host_);
  ASSERT_NE(state, nullptr);
  ASSERT_EQ(LV2_STATE_SUCCESS, state->save(host_.handle, state_store_fn, &store, 0, nullptr));
  ASSERT_EQ(LV2_STATE_SUCCESS, state->restore(host_.handle, state_retrieve_fn, &store, 0, nullptr));
  run(1, {});
  EXPECT_EQ(0.0f, light) << "after a restore";
  // A new activation reads the position port afresh.
  run(2, {midi(0, cc(0, 11, 64))});
  ASSERT_EQ(1.0f, light);
  host_.descriptor->activate(host_.handle);
  run(3, {});
  EXPECT_EQ(0.0f, light) << "after an activation";
}

// MIDI that is no pedal, and atoms that only look like MIDI, leave the audio exactly as
// without them.
TEST_F(PedalTest, MalformedOrForeignMidiChangesNothing) {
  const std::vector<HostEvent> junk = {
      midi(0, {}), midi(1, {0xB0}), midi(2, {0xB0, 11}), midi(3, {0xB0, 11, 64, 1}), midi(4, {11, 64}),
      midi(5, {0xB0, 0x8B, 64}), midi(6, {0xB0, 11, 0x80}), midi(7, {0x90, 11, 64}), midi(8, cc(0, 43, 9)),
      midi(9, {0xF0, 0xB0, 11, 64, 0xF7})};
  run(0, junk);
  // An atom of another type holding the bytes of a pedal message is not MIDI.
  HostEvent disguised = midi(20, cc(0, 11, 0));
  test_host_set_sequence(&host_, {disguised});
  auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(host_.events);
  auto* ev = reinterpret_cast<LV2_Atom_Event*>(&seq->body + 1);
  ev->body.type = urid_of(&host_.urids, LV2_ATOM__Chunk);
  std::copy(signal_.begin() + kBlock, signal_.begin() + 2 * kBlock, host_.in.begin());
  host_.descriptor->run(host_.handle, kBlock);
  audio_.insert(audio_.end(), host_.out.begin(), host_.out.begin() + kBlock);
  expect_engine_audio({});
  EXPECT_FLOAT_EQ(50.0f, position_output());
}

// A block with more moves than the plug-in keeps still ends where the last one put the pedal.
TEST_F(PedalTest, ABlockWithMoreMovesThanKeptEndsAtTheLastOne) {
  std::vector<HostEvent> many;
  for (uint32_t k = 0; k < 3 * LV2_PEDAL_MAX_MOVES; ++k) many.push_back(midi(k, cc(0, 11, uint8_t(k % 128))));
  many.push_back(midi(kBlock - 200, cc(0, 11, 77)));
  run(0, many);
  EXPECT_FLOAT_EQ(seven(77), position_output());
}

// The roughness of a heel-to-toe sweep on a sine: the energy the output has above the
// sine's band, from the steps of the formants. A 7-bit pedal (a controller value every few
// milliseconds) must be no rougher than the same sweep by automation of the position port
// once per block of 64 samples, which moves in steps ten times finer.
double energy_above_band(const std::vector<float>& y) {
  // Four second-order high-pass sections at 4 kHz, in double: the sine at 220 Hz leaks
  // through them at (220/4000)^8 of its amplitude, far below the steps' clicks.
  const double w = 2.0 * 3.141592653589793 * 4000.0 / 48000.0, cw = std::cos(w), alpha = std::sin(w) / (2 * 0.7071);
  const double b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2, a0 = 1 + alpha, a1 = -2 * cw, a2 = 1 - alpha;
  double energy = 0;
  double s[4][4] = {};
  for (size_t i = 0; i < y.size(); ++i) {
    double x = y[i];
    for (auto& z : s) {
      const double out = (b0 * x + b1 * z[0] + b2 * z[1] - a1 * z[2] - a2 * z[3]) / a0;
      z[1] = z[0], z[0] = x, z[3] = z[2], z[2] = out;
      x = out;
    }
    if (i > 4800) energy += x * x;  // after the filters have settled
  }
  return energy;
}

TEST_F(PedalTest, ASevenBitSweepIsNoRougherThanTheSameSweepByAutomation) {
  constexpr uint32_t kSamples = 48000 * 2, kSweep = 48000 * 3 / 2, kStart = 12000, kHostBlock = 64;
  std::vector<float> sine(kSamples);
  for (uint32_t i = 0; i < kSamples; ++i) sine[i] = 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * float(i) / 48000.0f);
  auto render = [&](bool by_midi) {
    TestHost h;
    std::string why;
    EXPECT_TRUE(test_host_load(&h, TEST_HOST_VIA, &why)) << why;
    EXPECT_TRUE(test_host_instantiate(&h, 48000.0, FEATURE_ALL));
    test_host_connect_all(&h, kHostBlock);
    h.controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION] = 0.0f;
    h.descriptor->activate(h.handle);
    std::vector<float> out;
    for (uint32_t at = 0; at < kSamples; at += kHostBlock) {
      std::vector<HostEvent> events;
      for (uint32_t i = at; i < at + kHostBlock; ++i) {
        // The controller's value changes where the sweep crosses the next of its 127 steps.
        if (!by_midi || i < kStart || i > kStart + kSweep) continue;
        const uint32_t now = uint32_t(uint64_t{i - kStart} * 127 / kSweep), before = uint32_t(uint64_t{i - kStart - 1} * 127 / kSweep);
        if (i == kStart || now != before) events.push_back(midi(i - at, cc(0, 11, uint8_t(now))));
      }
      if (!by_midi) {
        const double progress = std::clamp((double(at) - kStart) / kSweep, 0.0, 1.0);
        h.controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION] = float(100.0 * progress);
      }
      test_host_set_sequence(&h, events);
      std::copy(sine.begin() + at, sine.begin() + at + kHostBlock, h.in.begin());
      h.descriptor->run(h.handle, kHostBlock);
      out.insert(out.end(), h.out.begin(), h.out.begin() + kHostBlock);
    }
    test_host_close(&h);
    return energy_above_band(out);
  };
  const double by_automation = render(false), by_midi = render(true);
  std::printf("energy above the band: automation %.6g, 7-bit pedal %.6g (ratio %.3f)\n", by_automation, by_midi,
              by_midi / by_automation);
  EXPECT_LE(by_midi, by_automation * 1.05);
}

}  // namespace

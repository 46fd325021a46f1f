// The plug-in as a host sees it: loaded through lilv from the bundle on Linux (straight from
// the DLL on Windows, which has no lilv), ports, conversions, transport and audio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include <lv2/atom/util.h>
#include <lv2/log/log.h>
#include <lv2/time/time.h>

#include "scenario.h"
#include "test_host.h"
#include "yawpa_settings.h"

#if defined(YAWPA_TEST_WITH_LILV)
#include <lilv/lilv.h>
#endif

namespace {


// Drives the plug-in through its LV2 entry points as a host does, then looks behind the handle at
// the engine and transport to see what arrived. A test writes control values or events into its
// TestHost, calls activate or run, and only then reads results, because those two calls are what
// make the plug-in read its ports. The fixture tests share one way of setting up a 48 kHz
// instance, while tests that need another rate or loading path open and close their own host. The
// last group, built only with lilv, runs no audio and compares the bundle's description with the
// parameter tables.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A host with one instance at 48 kHz, every port connected and activated.
class PluginTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body but still call TearDown, so the host may
  // be closed with no instance in it.
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(test_host_load(&host_, TEST_HOST_VIA, &why)) << why;
    ASSERT_TRUE(test_host_instantiate(&host_, 48000.0, features_)) << "instantiate returned null";
    test_host_connect_all(&host_, 512);
    // Activation comes after the ports are connected because it already reads them; an input
    // without a port at this moment starts at its default.
    host_.descriptor->activate(host_.handle);
  }
  void TearDown() override { test_host_close(&host_); }

  Lv2Plugin* plugin() { return test_host_plugin(&host_); }
  // By default a block covers only the first 64 samples of the 512-sample buffers, so out[63] is
  // the last sample such a block writes.
  void run(uint32_t n = 64) { host_.descriptor->run(host_.handle, n); }
  void run_with(const std::vector<TimeEvent>& events) {
    test_host_set_events(&host_, events);
    run();
  }
  // Takes a parameter index, not a port number, and returns the value after conversion and
  // clamping, which can differ from what stands in the port.
  float engine_value(uint32_t p) { return plugin()->engine.values[p]; }

  // SetUp reads this when it creates the instance, so a derived fixture must change it in its
  // constructor; a later change has no effect.
  uint32_t features_ = FEATURE_ALL;
  TestHost host_;
};

TEST(Descriptor, OnlyIndexZeroIsThePlugin) {
  TestHost h;
  std::string why;
  // This test calls the entry function itself, so it loads the binary directly whatever path the
  // other tests use.
  ASSERT_TRUE(test_host_load(&h, LoadVia::Binary, &why)) << why;
  ASSERT_NE(h.entry, nullptr);
  EXPECT_EQ(h.entry(0), h.descriptor);
  // A host counts up from 0 until it gets null, so index 1 must already end the list. 0xFFFFFFFF
  // would be -1 if the index were ever treated as signed.
  for (uint32_t index : {1u, 2u, 0xFFFFFFFFu}) EXPECT_EQ(h.entry(index), nullptr) << index;
  EXPECT_STREQ(h.descriptor->URI, YAWPA_LV2_URI);
  EXPECT_EQ(h.descriptor->deactivate, nullptr);
  EXPECT_NE(h.descriptor->extension_data(LV2_STATE__interface), nullptr);
  EXPECT_EQ(h.descriptor->extension_data("http://lv2plug.in/ns/ext/worker#interface"), nullptr);
  test_host_close(&h);
}

TEST_F(PluginTest, ConnectPortBeyondTheLastPortWritesNothing) {
  std::vector<uint8_t> before(sizeof(Lv2Plugin));
  std::memcpy(before.data(), plugin(), sizeof(Lv2Plugin));
  float stray = 1.0f;
  for (uint32_t port : {40u, 41u, 1000u, 0xFFFFFFFFu}) host_.descriptor->connect_port(host_.handle, port, &stray);
  EXPECT_EQ(std::memcmp(before.data(), plugin(), sizeof(Lv2Plugin)), 0);
}

// A raw port value and what the engine must get; port = parameter + 3.
struct PortCase {
  // An index into the parameters; the loop below adds LV2_PORT_FIRST_INPUT to get the port.
  uint32_t param;
  float raw;
  float engine;
};

TEST_F(PluginTest, PortValuesAreConvertedBeforeTheEngineSeesThem) {
  const PortCase cases[] = {
      {PARAM_BYPASS, 1.0f, 0.0f},           // port 34 is "enabled": on means not bypassed
      {PARAM_BYPASS, 0.0f, 1.0f},           //   off means bypassed
      {PARAM_BYPASS, -0.5f, 1.0f},          //
      {PARAM_MID_ON, 0.7f, 1.0f},           // toggles snap at > 0
      {PARAM_MID_ON, 0.0f, 0.0f},           //
      {PARAM_MID_ON, -0.3f, 0.0f},          //
      {PARAM_LFO_SYNC_RATE, 7.5f, 8.0f},    // the integer port rounds half away from zero
      {PARAM_LFO_SYNC_RATE, 7.49f, 7.0f},   //
      {PARAM_LFO_SYNC_RATE, -2.5f, 1.0f},   //   to -3, then clamped
      {PARAM_LFO_SYNC_RATE, 24.5f, 24.0f},  //   to 25, then clamped
      {PARAM_LFO_SYNC_RATE, 3e9f, 24.0f},   //   too large to round: clamped, never wrapped
      {PARAM_LFO_SYNC_RATE, -kInf, 1.0f},   //
      {PARAM_MIX, 150.0f, 100.0f},          // everything is clamped to its range
      {PARAM_LFO_BIAS, -250.0f, -100.0f},   //
      {PARAM_LFO_FREE_RATE, 0.1f, 0.2f},    //
      {PARAM_LFO_FREE_RATE, kInf, 20.0f},   //   infinities included
      {PARAM_ENV_ATTACK, -kInf, 1.0f},      //
      {PARAM_ENV_RELEASE, 1e30f, 1000.0f},  //
      {PARAM_LFO_WAVEFORM, 2.5f, 2.5f},     // the waveform morphs: not rounded
  };
  // All cases run on one instance without a reset. Neighbouring cases for the same parameter use
  // different raw values, because a port that repeats its value is not converted again. Bypass
  // stays on after the third case, which does no harm as only engine values are compared, not
  // audio.
  for (const PortCase& c : cases) {
    host_.controls[LV2_PORT_FIRST_INPUT + c.param] = c.raw;
    run();
    EXPECT_EQ(engine_value(c.param), c.engine) << "parameter " << c.param << " from port value " << c.raw;
  }
}

// A sawtooth of the given peak, the same in every block.
void fill_saw(std::vector<float>* in, float peak) {
  // The ramp goes from -peak up to 96 / 48.5 - 1, about 0.98 of the peak, every 97 samples. As 512
  // is not a multiple of 97, the wave also jumps where one block meets the next.
  for (size_t i = 0; i < in->size(); ++i) (*in)[i] = peak * (static_cast<float>(i % 97) / 48.5f - 1.0f);
}

// Looks at the first n samples only, since a block shorter than the buffer leaves the rest as it
// was.
bool all_finite(const std::vector<float>& v, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (!std::isfinite(v[i])) return false;
  return true;
}

// A NaN would silence the filters for good (and, on the rates and times, survive an
// activation); it never gets past the port: the engine keeps the value the port had before.
TEST_F(PluginTest, ANaNOnAnyPortKeepsThePreviousValueThroughActivation) {
  for (uint32_t p : {PARAM_MID_ON, PARAM_LFO_ON, PARAM_ENV_ON}) host_.controls[LV2_PORT_FIRST_INPUT + p] = 1.0f;
  // 5 is not the default of 8, so keeping the previous value can be told apart from falling back
  // to the default.
  host_.controls[LV2_PORT_FIRST_INPUT + PARAM_LFO_SYNC_RATE] = 5.0f;
  host_.controls[LV2_PORT_ENABLED] = 1.0f;
  fill_saw(&host_.in, 0.5f);
  run(512);
  float before[PARAM_INPUT_COUNT];
  // Copied after a block has run, when the port values have reached the engine; a pointer would
  // follow later changes and compare the values with themselves.
  std::memcpy(before, plugin()->engine.values, sizeof before);
  // Covers ports 3 to 34, the enabled port among them. The output ports are left out because the
  // plug-in writes those itself.
  for (uint32_t port = LV2_PORT_FIRST_INPUT; port < LV2_PORT_FIRST_OUTPUT; ++port) host_.controls[port] = kNaN;
  // Several blocks, because a NaN caught in the filters' memory would carry on into the blocks
  // after the one that let it in.
  for (int block = 0; block < 4; ++block) {
    run(512);
    ASSERT_TRUE(all_finite(host_.out, 512)) << "block " << block;
  }
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
    EXPECT_EQ(engine_value(p), before[p]) << "parameter " << p;
    // latest_values is checked too, since the engine can be brought in line from it later; a NaN
    // kept there would only be delayed.
    EXPECT_EQ(plugin()->latest_values[p], before[p]) << "parameter " << p;
  }
  host_.descriptor->activate(host_.handle);  // rereads the ports, still NaN
  // A NaN port is not treated like an unconnected one: activation gives the latter its default,
  // but here the previous values must survive.
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) EXPECT_EQ(engine_value(p), before[p]) << "parameter " << p;
  run(512);
  EXPECT_TRUE(all_finite(host_.out, 512));
  for (uint32_t i = 0; i < PARAM_OUTPUT_COUNT; ++i) EXPECT_TRUE(std::isfinite(host_.controls[LV2_PORT_FIRST_OUTPUT + i])) << i;
  // A sane value afterwards is taken as usual.
  host_.controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION] = 20.0f;
  run();
  EXPECT_EQ(engine_value(PARAM_POSITION), 20.0f);
}

// No block runs between activate and the checks, so activation alone must do the conversion: 150
// is clamped to 100, enabled 0 becomes bypass 1, and the unconnected position falls back to 50.
TEST_F(PluginTest, ActivationReadsConnectedPortsAndDefaultsOtherwise) {
  host_.controls[LV2_PORT_FIRST_INPUT + PARAM_MIX] = 150.0f;
  host_.controls[LV2_PORT_ENABLED] = 0.0f;
  host_.descriptor->connect_port(host_.handle, LV2_PORT_FIRST_INPUT + PARAM_POSITION, nullptr);
  host_.descriptor->activate(host_.handle);
  EXPECT_EQ(engine_value(PARAM_MIX), 100.0f);
  EXPECT_EQ(engine_value(PARAM_BYPASS), 1.0f);
  EXPECT_EQ(engine_value(PARAM_POSITION), 50.0f);
  EXPECT_EQ(plugin()->engine.out_position, 50.0f);  // reset: outputs from the position
}

TEST_F(PluginTest, AValueReachesTheEngineOnlyWhenItChanges) {
  host_.controls[LV2_PORT_FIRST_INPUT + PARAM_MIX] = 150.0f;
  run();
  ASSERT_EQ(engine_value(PARAM_MIX), 100.0f);
  EXPECT_EQ(host_.controls[LV2_PORT_FIRST_INPUT + PARAM_MIX], 150.0f);  // the port is the host's
  // Mark the engine's copy: a block that set the parameter again would overwrite the mark.
  plugin()->engine.values[PARAM_MIX] = -1.0f;
  // The port still says 150 while the engine holds -1. Deciding by comparing the port with the
  // engine's copy would set the value again in every block, so the plug-in has to remember what it
  // last heard from the port.
  run();
  run();
  EXPECT_EQ(engine_value(PARAM_MIX), -1.0f);
  host_.controls[LV2_PORT_FIRST_INPUT + PARAM_MIX] = 40.0f;
  run();
  EXPECT_EQ(engine_value(PARAM_MIX), 40.0f);
}

// A port whose value repeats is not converted again, so anything else that set the value in
// between must make the next block hear the port afresh.
TEST_F(PluginTest, APortRepeatingItsValueIsHeardAfterAnActivationThatCouldNotReadIt) {
  float* position = &host_.controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION];
  *position = 70.0f;
  run();
  ASSERT_EQ(engine_value(PARAM_POSITION), 70.0f);
  host_.descriptor->connect_port(host_.handle, LV2_PORT_FIRST_INPUT + PARAM_POSITION, nullptr);
  host_.descriptor->activate(host_.handle);
  ASSERT_EQ(engine_value(PARAM_POSITION), 50.0f);  // unconnected: the default
  // The memory behind the port has held 70 all along. If the plug-in still remembered 70 from
  // before the activation, it would take the port as unchanged and leave the engine at the default
  // of 50.
  host_.descriptor->connect_port(host_.handle, LV2_PORT_FIRST_INPUT + PARAM_POSITION, position);
  run();
  EXPECT_EQ(engine_value(PARAM_POSITION), 70.0f);
}

// Blocks read an unconnected port from a value of the plug-in's own; connecting it must make
// the next block hear it, whatever that value was (0 here, as a host's fresh buffer holds).
TEST_F(PluginTest, APortConnectedAfterBlocksWithoutItIsHeard) {
  float* position = &host_.controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION];
  *position = 70.0f;
  run();
  host_.descriptor->connect_port(host_.handle, LV2_PORT_FIRST_INPUT + PARAM_POSITION, nullptr);
  host_.descriptor->activate(host_.handle);
  run();
  run();
  ASSERT_EQ(engine_value(PARAM_POSITION), 50.0f);  // unconnected through the activation: the default
  *position = 0.0f;
  host_.descriptor->connect_port(host_.handle, LV2_PORT_FIRST_INPUT + PARAM_POSITION, position);
  run();
  EXPECT_EQ(engine_value(PARAM_POSITION), 0.0f);
}

TEST_F(PluginTest, OutputPortsReportTheEngineAfterEveryBlock) {
  host_.controls[LV2_PORT_FIRST_INPUT + PARAM_POSITION] = 80.0f;
  host_.controls[LV2_PORT_FIRST_INPUT + PARAM_LFO_ON] = 1.0f;
  for (uint32_t i = 0; i < 64; ++i) host_.in[i] = (i % 8) * 0.1f;
  run();
  const Engine& e = plugin()->engine;
  // The port numbers are written out rather than taken from LV2_PORT_FIRST_OUTPUT, so a shift in
  // the numbering that hosts rely on fails here.
  EXPECT_EQ(host_.controls[35], e.out_position);
  EXPECT_EQ(host_.controls[36], e.out_lfo_phase);
  EXPECT_EQ(host_.controls[37], e.out_lfo);
  EXPECT_EQ(host_.controls[38], e.out_env);
  EXPECT_GT(e.out_lfo_phase, 0.0f);  // the LFO ran, so the phase output is not just a reset value
}

// The envelope follows the input's level, so a loud input drives it past its nominal -1..1;
// hosts still only ever see the range the port declares.
TEST_F(PluginTest, OutputPortsStayInTheirDeclaredRangeWhileTheEngineKeepsItsValue) {
  struct Case {
    float amount;  // envelope amount, percent
    float port;    // what port 38 (env_out) reports
  };
  const Case cases[] = {{100.0f, 1.0f}, {-100.0f, -1.0f}};
  for (const Case& c : cases) {
    host_.controls[LV2_PORT_FIRST_INPUT + PARAM_ENV_ON] = 1.0f;
    host_.controls[LV2_PORT_FIRST_INPUT + PARAM_ENV_AMOUNT] = c.amount;
    host_.controls[LV2_PORT_FIRST_INPUT + PARAM_ENV_ATTACK] = 1.0f;
    // Activating resets the engine, so the negative case does not start from the envelope the
    // positive one left behind.
    host_.descriptor->activate(host_.handle);
    // The level of 12 is far above full scale. Eight blocks of 512 samples are 4096 samples, about
    // 85 ms at 48 kHz, which is many times the 1 ms attack, so the envelope has time to rise. The
    // vector keeps its size, so the connected pointer stays valid.
    host_.in.assign(host_.in.size(), 12.0f);
    for (int block = 0; block < 8; ++block) run(512);
    const float engine_env = plugin()->engine.out_env;
    EXPECT_GT(std::fabs(engine_env), 1.5f) << c.amount;  // the engine's own value overshoots
    EXPECT_EQ(host_.controls[38], c.port) << c.amount;
    EXPECT_EQ(plugin()->engine.out_env, engine_env);  // reporting left the engine alone
  }
}

TEST(OutputClamp, EachOutputIsLimitedToItsDeclaredRange) {
  struct Case {
    // Counted from 0 among the outputs, not as a port number: output 3 is port 38.
    uint32_t output;
    float x, reported;
  };
  const Case cases[] = {
      {0, 50.0f, 50.0f},   {0, 100.5f, 100.0f}, {0, -3.0f, 0.0f},    // mod_position, 0..100
      {1, 0.25f, 0.25f},   {1, 1.0f, 1.0f},     {1, 2.0f, 1.0f},     // lfo_phase, 0..1
      {2, -1.0f, -1.0f},   {2, -1.5f, -1.0f},                        // lfo_out, -1..1
      {3, 6.4f, 1.0f},     {3, -kInf, -1.0f},   {3, kInf, 1.0f},     // env_out, -1..1
      {3, kNaN, -1.0f},    {0, kNaN, 0.0f},                          // a NaN reports the minimum
  };
  for (const Case& c : cases) EXPECT_EQ(lv2_output_clamp(c.output, c.x), c.reported) << c.output << " " << c.x;
}

TEST_F(PluginTest, UnconnectedPortsAreSkippedAndAudioStillFlows) {
  for (uint32_t port = LV2_PORT_EVENTS; port < LV2_PORT_COUNT; ++port)
    host_.descriptor->connect_port(host_.handle, port, nullptr);
  host_.descriptor->activate(host_.handle);
  for (uint32_t i = 0; i < 64; ++i) host_.in[i] = 0.25f;
  // Filled with NaN so that a sample the block never wrote cannot pass for output.
  host_.out.assign(host_.out.size(), kNaN);
  run();
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) EXPECT_EQ(engine_value(p), lv2_port_rows[p].def) << p;
  EXPECT_EQ(engine_value(PARAM_BYPASS), 0.0f);  // not bypassed
  EXPECT_FALSE(std::isnan(host_.out[63]));
  EXPECT_NE(host_.out[63], 0.0f);
  // Nothing was known about the transport, and still is not; the block itself applied it.
  EXPECT_EQ(plugin()->transport.valid, 0u);
  EXPECT_FALSE(plugin()->transport_resync);
}

TEST_F(PluginTest, ABlockOfZeroSamplesTouchesNoSample) {
  // The mark catches a loop that writes its first sample before it looks at the count.
  host_.out.assign(host_.out.size(), 7.0f);
  run(0);
  EXPECT_EQ(host_.out[0], 7.0f);
}

TEST_F(PluginTest, InPlaceProcessingMatchesSeparateBuffers) {
  for (uint32_t i = 0; i < 512; ++i) host_.in[i] = ((i * 37) % 101) / 101.0f - 0.5f;
  TestHost other;
  std::string why;
  ASSERT_TRUE(test_host_load(&other, TEST_HOST_VIA, &why)) << why;
  ASSERT_TRUE(test_host_instantiate(&other, 48000.0, FEATURE_ALL));
  test_host_connect_all(&other, 512);
  other.in = host_.in;
  // The output port now points at the same memory as the input port. An implementation that wrote
  // a sample before it had finished reading that position would differ from the instance with
  // separate buffers.
  other.descriptor->connect_port(other.handle, LV2_PORT_AUDIO_OUT, other.in.data());
  other.descriptor->activate(other.handle);
  for (int block = 0; block < 4; ++block) {
    run(512);
    // The last block replaced the input with output, so it must be filled again. Assigning a
    // vector of the same size reuses its storage, which keeps both port pointers valid.
    other.in = host_.in;
    other.descriptor->run(other.handle, 512);
    EXPECT_EQ(std::memcmp(other.in.data(), host_.out.data(), 512 * sizeof(float)), 0) << "block " << block;
  }
  test_host_close(&other);
}

TEST_F(PluginTest, BlocksRunWithDenormalsFlushedAndTheModeIsPutBack) {
  // Mix 0 passes the input through; with denormals-are-zero a denormal input reads as 0.
  host_.controls[LV2_PORT_FIRST_INPUT + PARAM_MIX] = 0.0f;
  host_.descriptor->activate(host_.handle);
  const float denormal = 1e-40f;
  // 1e-40 lies below the smallest normal float, about 1.18e-38. If this thread already treated
  // denormals as zero, the test would prove nothing, so it stops here.
  ASSERT_NE(denormal, 0.0f);
  host_.in.assign(host_.in.size(), denormal);
  const uint32_t before = _mm_getcsr();
  // The flush bits are cleared first, so that finding them clear after the block means the mode
  // was put back and not that it had been set from the start.
  _mm_setcsr(before & ~PLATFORM_FTZ_DAZ_BITS);
  run();
  const uint32_t after = _mm_getcsr();
  // The test's own mode returns before the expectations, after the mode the block left behind has
  // been saved for checking.
  _mm_setcsr(before);
  EXPECT_EQ(after & PLATFORM_FTZ_DAZ_BITS, 0u);  // the host's mode again
  EXPECT_EQ(host_.out[63], 0.0f);
  EXPECT_EQ(host_.out[0], 0.0f);
}

// --- transport ------------------------------------------------------------------------------

TimeEvent tempo_event(float bpm) {
  TimeEvent e;
  e.has_bpm = true;
  e.bpm = bpm;
  return e;
}
TimeEvent beat_event(double beat) {
  TimeEvent e;
  e.has_beat = true;
  e.beat = beat;
  return e;
}
TimeEvent speed_event(float speed) {
  TimeEvent e;
  e.has_speed = true;
  e.speed = speed;
  return e;
}

TEST_F(PluginTest, LaterEventsOverwriteOnlyWhatTheyCarry) {
  // Tempo and beat come in two separate events of one block, and the second must not wipe out what
  // the first one said.
  run_with({tempo_event(120.0f), beat_event(3.5)});
  // A reference into the instance, so t shows the new state after each later block without being
  // fetched again.
  const TransportInfo& t = plugin()->transport;
  EXPECT_EQ(t.tempo, 120.0f);
  EXPECT_EQ(t.beat, 3.5);
  EXPECT_EQ(t.valid, TRANSPORT_TEMPO | TRANSPORT_BEAT);
  EXPECT_EQ(t.changed, TRANSPORT_TEMPO | TRANSPORT_BEAT);
  EXPECT_EQ(plugin()->engine.tempo, 120.0f);  // and the engine took it
  run_with({tempo_event(90.0f), tempo_event(100.0f)});
  EXPECT_EQ(t.tempo, 100.0f);
}

TEST_F(PluginTest, SpeedChangesMarkRollingOnlyWhenStartingOrStopping) {
  struct Case {
    float from, to;
    uint32_t changed;
  };
  const Case cases[] = {
      {1.0f, 0.0f, TRANSPORT_ROLLING | TRANSPORT_SPEED},  // stopped
      {0.0f, 1.0f, TRANSPORT_ROLLING | TRANSPORT_SPEED},  // started
      {1.0f, 2.0f, TRANSPORT_SPEED},                      // faster, still rolling
      {2.0f, 2.0f, 0},                                    // nothing new
  };
  for (const Case& c : cases) {
    // This block only sets the starting speed. The changed bits describe a single block, so what
    // it reports is replaced by the next block, the one under test.
    run_with({speed_event(c.from)});
    run_with({speed_event(c.to)});
    const TransportInfo& t = plugin()->transport;
    EXPECT_EQ(t.changed, c.changed) << c.from << " -> " << c.to;
    // Rolling is not sent by the host here but follows from the speed: anything other than 0
    // counts as rolling, so 2 does as well as 1.
    EXPECT_EQ(t.rolling, c.to != 0.0f ? 1 : 0);
    EXPECT_EQ(t.valid, TRANSPORT_ROLLING | TRANSPORT_SPEED);
  }
  // The first speed ever seen changes both.
  host_.descriptor->activate(host_.handle);
  run_with({speed_event(1.0f)});
  EXPECT_EQ(plugin()->transport.changed, TRANSPORT_ROLLING | TRANSPORT_SPEED);
}

TEST_F(PluginTest, PositionFieldsLastOneBlockWhileTempoPersists) {
  TimeEvent e;
  e.has_bpm = e.has_beat = e.has_bar = e.has_bar_beat = e.has_signature = true;
  e.bpm = 140.0f;
  e.beat = 9.0;
  e.bar = 2;
  e.bar_beat = 1.0f;
  e.beats_per_bar = 3.0f;
  e.beat_unit = 8;
  run_with({e});
  const TransportInfo& t = plugin()->transport;
  EXPECT_EQ(t.bar, 2u);
  EXPECT_EQ(t.denominator, 8u);
  EXPECT_EQ(t.numerator, 3.0f);
  run_with({});
  const uint32_t per_block = TRANSPORT_BEAT | TRANSPORT_BAR | TRANSPORT_BAR_BEAT;
  // A field that is lost counts as a change. Beat, bar and bar beat leave valid in the first block
  // without events and show up once in changed; the block after that has nothing more to lose and
  // reports 0.
  EXPECT_EQ(t.changed, per_block);
  EXPECT_EQ(t.valid, TRANSPORT_TEMPO | TRANSPORT_NUMERATOR | TRANSPORT_DENOMINATOR);
  run_with({});
  EXPECT_EQ(t.changed, 0u);
  EXPECT_EQ(t.tempo, 140.0f);
  // Disconnecting the port is the same as a block without events.
  run_with({e});
  host_.descriptor->connect_port(host_.handle, LV2_PORT_EVENTS, nullptr);
  run();
  EXPECT_EQ(t.changed, per_block);
}

TEST_F(PluginTest, OnlyTimePositionObjectsCount) {
  // An object of another type with a tempo in it is ignored.
  test_host_set_events(&host_, {tempo_event(77.0f)});
  auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(host_.events);
  auto* ev = lv2_atom_sequence_begin(&seq->body);
  // The finished event is altered in place. Its tempo property stays intact, so only the object's
  // type can be the reason for ignoring it.
  reinterpret_cast<LV2_Atom_Object*>(&ev->body)->body.otype = urid_of(&host_.urids, LV2_TIME__Rate);
  run();
  EXPECT_EQ(plugin()->transport.valid, 0u);
  // Blank objects count as well as plain ones.
  test_host_set_events(&host_, {tempo_event(77.0f)});
  // ev is used again after the refill, so this relies on the new sequence being written to the
  // same place in the buffer. Blank is an older object type that LV2 has deprecated but hosts may
  // still send.
  ev->body.type = urid_of(&host_.urids, LV2_ATOM__Blank);
  run();
  EXPECT_EQ(plugin()->transport.tempo, 77.0f);
}

TEST_F(PluginTest, ActivationForgetsTheTransport) {
  run_with({speed_event(1.0f), tempo_event(100.0f)});
  host_.descriptor->activate(host_.handle);
  EXPECT_EQ(plugin()->transport.valid, 0u);
  // The flag is set by activation and cleared by the block that applies the transport, so a fresh
  // start reaches the engine even when no event arrives.
  EXPECT_TRUE(plugin()->transport_resync);
}

class PluginWithoutMapTest : public PluginTest {
 protected:
  // Set in the constructor because gtest calls SetUp afterwards, and that is where the instance is
  // created. Without the map feature the plug-in has no numbers by which to recognise event types.
  PluginWithoutMapTest() { features_ = FEATURE_LOG; }
};

TEST_F(PluginWithoutMapTest, IsCreatedSaysWhatIsMissingAndIgnoresEvents) {
  ASSERT_FALSE(host_.log.messages.empty());
  EXPECT_EQ(host_.log.messages.front().second, "Missing feature <" LV2_URID__map ">\n");
  run_with({tempo_event(99.0f)});
  EXPECT_EQ(plugin()->transport.valid, 0u);
  // The tempo of 99 was in the events but could not be recognised, so the engine stays at 120.
  EXPECT_EQ(plugin()->engine.tempo, 120.0f);
}

// --- sample rates ---------------------------------------------------------------------------

TEST(SampleRate, RatesTheEngineIsNotBuiltForAreRefusedWithAReason) {
  // 7999 and 768001 lie just outside the two limits. NaN needs its own case because it compares
  // false with both limits, so a check for too low or too high would let it through.
  const double rates[] = {0.0,    -48000.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                          1e300,  100.0,    7999.0, 768001.0, 1e7};
  for (double fs : rates) {
    TestHost h;
    std::string why;
    ASSERT_TRUE(test_host_load(&h, TEST_HOST_VIA, &why)) << why;
    EXPECT_FALSE(test_host_instantiate(&h, fs, FEATURE_ALL)) << fs;
    // Exactly one message: the refusal must give its reason once and log nothing else.
    ASSERT_EQ(h.log.messages.size(), 1u) << fs;
    EXPECT_EQ(h.log.messages[0].first, urid_of(&h.urids, LV2_LOG__Error));
    EXPECT_NE(h.log.messages[0].second.find("is not supported (8000 to 768000 Hz)"), std::string::npos)
        << h.log.messages[0].second;
    test_host_close(&h);
  }
}

#if !defined(_WIN32)
// Without a host log the reason goes to standard error.
TEST(SampleRate, ARefusalWithoutAHostLogGoesToStandardError) {
  TestHost h;
  std::string why;
  ASSERT_TRUE(test_host_load(&h, TEST_HOST_VIA, &why)) << why;
  ::testing::internal::CaptureStderr();
  const bool created = test_host_instantiate(&h, 4000.0, FEATURE_MAP);
  // Capturing ends before the expectations run, so a failure message is not swallowed with the
  // plug-in's text.
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(created);
  EXPECT_NE(said.find("Sample rate 4000 Hz is not supported"), std::string::npos) << said;
  test_host_close(&h);
}
#endif

// Over the whole accepted range, a bounded input gives a bounded output while every setting
// sweeps block by block: pedal, vocal settings, a fast LFO and a fast envelope.
TEST(SampleRate, OutputStaysFiniteAndBoundedOverTheAcceptedRange) {
  for (double fs : {8000.0, 11025.0, 44100.0, 192000.0, 768000.0}) {
    SCOPED_TRACE("at " + std::to_string(fs) + " Hz");
    TestHost h;
    std::string why;
    ASSERT_TRUE(test_host_load(&h, TEST_HOST_VIA, &why)) << why;
    ASSERT_TRUE(test_host_instantiate(&h, fs, FEATURE_ALL));
    test_host_connect_all(&h, 512);
    // These stay put while the rest sweeps: waveform 3 is the square, 20 is the fastest free rate,
    // and 1 ms is the shortest attack, which gives the most abrupt modulation.
    const std::pair<uint32_t, float> fixed[] = {
        {PARAM_MID_ON, 1.0f},       {PARAM_LFO_ON, 1.0f},      {PARAM_LFO_FREE_RATE, 20.0f},
        {PARAM_LFO_WAVEFORM, 3.0f}, {PARAM_ENV_ON, 1.0f},      {PARAM_ENV_ATTACK, 1.0f},
        {PARAM_ENV_RELEASE, 1.0f},
    };
    for (const auto& [param, value] : fixed) h.controls[LV2_PORT_FIRST_INPUT + param] = value;
    h.descriptor->activate(h.handle);
    // A fixed seed, so every rate gets the same sequence and a failure can be repeated.
    uint64_t rng = 0x9E3779B97F4A7C15ull;
    auto next = [&rng] {  // 0..1
      // Arithmetic wraps at 64 bits. The shift by 40 keeps the top 24 bits, which a float holds
      // exactly, and 1/16777216 is 2 to the power -24, so results start at 0 and stay below 1. The
      // low bits are dropped because they repeat after short periods in such a generator.
      rng = rng * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<float>(rng >> 40) * (1.0f / 16777216.0f);
    };
    float peak = 0.0f;
    // 8000 Hz gives 15 blocks and 768000 Hz gives 1500, so the time covered stays about the same
    // while the work grows with the rate.
    const uint32_t blocks = static_cast<uint32_t>(fs / 512.0);  // about a second
    for (uint32_t b = 0; b < blocks; ++b) {
      for (uint32_t p = PARAM_POSITION; p <= PARAM_TOE_AGE; ++p)
        if (p != PARAM_MID_ON) h.controls[LV2_PORT_FIRST_INPUT + p] = 100.0f * next();
      h.controls[LV2_PORT_FIRST_INPUT + PARAM_ENV_AMOUNT] = 200.0f * next() - 100.0f;
      for (float& x : h.in) x = 2.0f * next() - 1.0f;
      h.descriptor->run(h.handle, 512);
      // fmax ignores a NaN, so the test for finite samples is needed. Once one fails, peak is
      // infinite and stays so, as fmax never lowers it, and the bound below catches it after the
      // loop.
      for (float y : h.out) peak = std::isfinite(y) ? std::fmax(peak, std::fabs(y)) : kInf;
    }
    EXPECT_LT(peak, 8.0f);
    EXPECT_GT(peak, 0.05f);  // and not silent
    test_host_close(&h);
  }
}

// --- audio ------------------------------------------------------------------------------------

TEST(Audio, TheHostedPluginMatchesTheEngineBitForBit) {
  const Scenario s = scenario_make();
  TestHost h;
  std::string why;
  ASSERT_TRUE(test_host_load(&h, TEST_HOST_VIA, &why)) << why;
  ASSERT_TRUE(test_host_instantiate(&h, 48000.0, FEATURE_ALL));
  test_host_connect_all(&h, 512);
  const Render plugin = scenario_run_plugin(&h, s);
  test_host_close(&h);
  const Render engine = scenario_run_engine(s, 48000.0f);
  ASSERT_EQ(plugin.audio.size(), engine.audio.size());
  // The length stands for "no difference". The loop goes on only while this value is unchanged, so
  // it stops at the first mismatch; memcmp also tells 0.0 from -0.0, which == would not.
  size_t first_difference = plugin.audio.size();
  for (size_t i = 0; i < plugin.audio.size() && first_difference == plugin.audio.size(); ++i)
    if (std::memcmp(&plugin.audio[i], &engine.audio[i], sizeof(float)) != 0) first_difference = i;
  EXPECT_EQ(first_difference, plugin.audio.size()) << "first differing sample";
  EXPECT_EQ(std::memcmp(plugin.outputs.data(), engine.outputs.data(), plugin.outputs.size() * sizeof(float)), 0);
  // The scenario is not trivially silent or dry.
  float peak = 0.0f, diff = 0.0f;
  for (size_t i = 0; i < s.input.size(); ++i) {
    peak = std::fmax(peak, std::fabs(plugin.audio[i]));
    diff = std::fmax(diff, std::fabs(plugin.audio[i] - s.input[i]));
  }
  EXPECT_GT(peak, 0.01f);
  EXPECT_GT(diff, 0.01f);
}

TEST(Audio, ASavedStateRestoresIntoAFreshInstance) {
  std::string why;
  // The saving and restoring happen inside this call; an empty result means a step failed, and why
  // then says which.
  const std::vector<float> all = scenario_full(TEST_HOST_VIA, &why);
  EXPECT_FALSE(all.empty()) << why;
}

#if defined(YAWPA_TEST_WITH_LILV)
// --- discovery ------------------------------------------------------------------------------

struct Lilv {
  // Plug-ins and ports looked up through this world belong to it, so they must not be used once
  // the Lilv object is gone.
  LilvWorld* world = lilv_world_new();
  ~Lilv() { lilv_world_free(world); }
  // The caller owns the returned node and must free it, as each helper below does.
  LilvNode* uri(const char* u) { return lilv_new_uri(world, u); }
  bool port_has(const LilvPlugin* p, const LilvPort* port, const char* property) {
    LilvNode* n = uri(property);
    const bool has = lilv_port_has_property(p, port, n);
    lilv_node_free(n);
    return has;
  }
  bool port_is(const LilvPlugin* p, const LilvPort* port, const char* cls) {
    LilvNode* n = uri(cls);
    const bool is = lilv_port_is_a(p, port, n);
    lilv_node_free(n);
    return is;
  }
  std::string port_value(const LilvPlugin* p, const LilvPort* port, const char* predicate) {
    LilvNode* n = uri(predicate);
    LilvNodes* values = lilv_port_get_value(p, port, n);
    lilv_node_free(n);
    std::string s;
    // Both no value and several values give an empty string. The text is copied here because it
    // belongs to the nodes freed on the next line.
    if (values && lilv_nodes_size(values) == 1) s = lilv_node_as_string(lilv_nodes_get_first(values));
    lilv_nodes_free(values);
    return s;
  }
};

const LilvPlugin* discover(Lilv* l) {
  // Only the built bundle is loaded, not the system's LV2 folders, so an installed copy cannot be
  // tested by mistake. The closing slash matters: LV2 bundle URIs end in one.
  LilvNode* bundle = lilv_new_file_uri(l->world, nullptr, YAWPA_LV2_BUNDLE_DIR "/");
  lilv_world_load_bundle(l->world, bundle);
  lilv_node_free(bundle);
  LilvNode* u = l->uri(YAWPA_LV2_URI);
  const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(l->world), u);
  lilv_node_free(u);
  return p;
}

TEST(Discovery, TheBundleDescribesThePluginItsFeaturesAndState) {
  Lilv l;
  const LilvPlugin* p = discover(&l);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(lilv_plugin_verify(p));
  EXPECT_EQ(lilv_plugin_get_num_ports(p), 40u);
  LilvNode* name = lilv_plugin_get_name(p);
  EXPECT_STREQ(lilv_node_as_string(name), "Yawpa");
  lilv_node_free(name);
  auto has_in = [&](LilvNodes* nodes, const char* u) {
    LilvNode* n = l.uri(u);
    const bool has = lilv_nodes_contains(nodes, n);
    lilv_node_free(n);
    lilv_nodes_free(nodes);
    return has;
  };
  // Hosts without a map (ecasound, lv2apply) must be able to load it: the plug-in runs without.
  EXPECT_FALSE(has_in(lilv_plugin_get_required_features(p), LV2_URID__map));
  EXPECT_TRUE(has_in(lilv_plugin_get_optional_features(p), LV2_URID__map));
  EXPECT_TRUE(has_in(lilv_plugin_get_optional_features(p), LV2_LOG__log));
  EXPECT_TRUE(has_in(lilv_plugin_get_optional_features(p), LV2_CORE__hardRTCapable));
  EXPECT_TRUE(has_in(lilv_plugin_get_extension_data(p), LV2_STATE__interface));
  const LilvNode* library = lilv_plugin_get_library_uri(p);
  char* path = lilv_file_uri_parse(lilv_node_as_uri(library), nullptr);
  EXPECT_EQ(std::string(path), test_bundle_binary());
  lilv_free(path);
  // Both versions are even (released) and follow the project version: doubled, so that a
  // newer project version is a newer LV2 version.
  auto version = [&](const char* property) {
    LilvNode* n = l.uri(property);
    LilvNodes* values = lilv_plugin_get_value(p, n);
    const int v = lilv_nodes_size(values) == 1 ? lilv_node_as_int(lilv_nodes_get_first(values)) : -1;
    lilv_nodes_free(values);
    lilv_node_free(n);
    return v;
  };
  EXPECT_EQ(2 * YAWPA_PROJECT_VERSION_MINOR, version(LV2_CORE__minorVersion));
  EXPECT_EQ(2 * YAWPA_PROJECT_VERSION_PATCH, version(LV2_CORE__microVersion));
  EXPECT_GT(version(LV2_CORE__minorVersion), 0);
}

TEST(Discovery, PortsFollowTheParameterTable) {
  Lilv l;
  const LilvPlugin* p = discover(&l);
  ASSERT_NE(p, nullptr);
  auto port = [&](uint32_t i) { return lilv_plugin_get_port_by_index(p, i); };
  auto symbol = [&](uint32_t i) { return std::string(lilv_node_as_string(lilv_port_get_symbol(p, port(i)))); };

  EXPECT_TRUE(l.port_is(p, port(0), LV2_CORE__AudioPort) && l.port_is(p, port(0), LV2_CORE__InputPort));
  EXPECT_TRUE(l.port_is(p, port(1), LV2_CORE__AudioPort) && l.port_is(p, port(1), LV2_CORE__OutputPort));
  EXPECT_TRUE(l.port_is(p, port(2), LV2_ATOM__AtomPort) && l.port_is(p, port(2), LV2_CORE__InputPort));
  LilvNode* position = l.uri(LV2_TIME__Position);
  EXPECT_TRUE(lilv_port_supports_event(p, port(2), position));
  lilv_node_free(position);

  for (uint32_t param = 0; param < PARAM_INPUT_COUNT; ++param) {
    const uint32_t i = LV2_PORT_FIRST_INPUT + param;
    const Lv2PortRow& row = lv2_port_rows[param];
    const bool enabled = param == PARAM_BYPASS;
    SCOPED_TRACE("port " + std::to_string(i));
    EXPECT_TRUE(l.port_is(p, port(i), LV2_CORE__ControlPort) && l.port_is(p, port(i), LV2_CORE__InputPort));
    EXPECT_EQ(symbol(i), enabled ? "enabled" : param_state_keys[param]);
    LilvNode* name = lilv_port_get_name(p, port(i));
    EXPECT_STREQ(lilv_node_as_string(name), enabled ? "Enabled" : param_infos[param].title);
    lilv_node_free(name);
    LilvNode *def, *min, *max;
    lilv_port_get_range(p, port(i), &def, &min, &max);
    EXPECT_EQ(lilv_node_as_float(def), enabled ? 1.0f : row.def);
    EXPECT_EQ(lilv_node_as_float(min), row.min);
    EXPECT_EQ(lilv_node_as_float(max), row.max);
    lilv_node_free(def), lilv_node_free(min), lilv_node_free(max);
    const bool toggle = (row.kind & (PARAM_FLAG_TOGGLE | PARAM_FLAG_BYPASS)) != 0;
    EXPECT_EQ(l.port_has(p, port(i), LV2_CORE__toggled), toggle);
    EXPECT_EQ(l.port_has(p, port(i), LV2_CORE__integer), toggle || param == PARAM_LFO_SYNC_RATE);
    EXPECT_EQ(l.port_has(p, port(i), "http://lv2plug.in/ns/ext/port-props#logarithmic"),
              (param_input_ranges[param].flags & PARAM_FLAG_LOG) != 0);
    EXPECT_EQ(l.port_value(p, port(i), LV2_CORE__designation), enabled ? LV2_CORE__enabled : "");
  }
  for (uint32_t i = LV2_PORT_FIRST_OUTPUT; i < LV2_PORT_COUNT; ++i) {
    EXPECT_TRUE(l.port_is(p, port(i), LV2_CORE__ControlPort) && l.port_is(p, port(i), LV2_CORE__OutputPort)) << i;
  }
  // The outputs keep their indices; the MIDI pedal's port comes after them, an on/off output.
  EXPECT_EQ("mod_position", symbol(LV2_PORT_FIRST_OUTPUT));
  EXPECT_EQ("env_out", symbol(LV2_PORT_FIRST_OUTPUT + 3));
  EXPECT_EQ("midi_pedal", symbol(LV2_PORT_MIDI_PEDAL));
  EXPECT_TRUE(l.port_has(p, port(LV2_PORT_MIDI_PEDAL), LV2_CORE__toggled));
  {
    LilvNode *def, *min, *max;
    lilv_port_get_range(p, port(LV2_PORT_MIDI_PEDAL), &def, &min, &max);
    ASSERT_TRUE(min && max);
    EXPECT_EQ(0.0f, lilv_node_as_float(min));
    EXPECT_EQ(1.0f, lilv_node_as_float(max));
    lilv_node_free(def), lilv_node_free(min), lilv_node_free(max);
  }
  // Units, by the parameter's unit.
  const std::pair<uint32_t, const char*> units[] = {
      {PARAM_POSITION, "pc"},       {PARAM_LFO_FREE_RATE, "hz"}, {PARAM_ENV_ATTACK, "ms"},
      {PARAM_LFO_SYNC_PHASE, "degree"}, {PARAM_LFO_SKEW, nullptr},
  };
  for (const auto& [param, unit] : units) {
    const std::string got = l.port_value(p, port(LV2_PORT_FIRST_INPUT + param), "http://lv2plug.in/ns/extensions/units#unit");
    EXPECT_EQ(got, unit ? std::string("http://lv2plug.in/ns/extensions/units#") + unit : "") << param;
  }
}

TEST(Discovery, WaveformAndSyncRateNameTheirValues) {
  Lilv l;
  const LilvPlugin* p = discover(&l);
  ASSERT_NE(p, nullptr);
  auto labels = [&](uint32_t param) {
    std::map<float, std::string> out;
    LilvScalePoints* points = lilv_port_get_scale_points(p, lilv_plugin_get_port_by_index(p, 3 + param));
    LILV_FOREACH (scale_points, it, points) {
      const LilvScalePoint* sp = lilv_scale_points_get(points, it);
      // The keys are small whole numbers, which floats hold exactly, so they can be compared
      // directly. Two points with the same value would fall into one entry and make the count
      // below too small.
      out[lilv_node_as_float(lilv_scale_point_get_value(sp))] = lilv_node_as_string(lilv_scale_point_get_label(sp));
    }
    lilv_scale_points_free(points);
    return out;
  };
  const std::map<float, std::string> waves = {{1, "Sine"}, {2, "Triangle"}, {3, "Square"}, {4, "Random"}};
  EXPECT_EQ(labels(PARAM_LFO_WAVEFORM), waves);
  const auto rates = labels(PARAM_LFO_SYNC_RATE);
  // An assertion rather than an expectation, because at() throws when a value is missing.
  ASSERT_EQ(rates.size(), 24u);
  // The checked labels fit groups of three per note length, in the order dotted, plain, triplet.
  // For 8, (8 - 1) / 3 is 2 with 1 left over: the third length, a quarter, plain. For 24 it is 7
  // with 2 left over: the eighth length, 1/128, as a triplet.
  EXPECT_EQ(rates.at(1), "1/1.");
  EXPECT_EQ(rates.at(8), "1/4");  // the default: one cycle per quarter note
  EXPECT_EQ(rates.at(9), "1/4T");
  EXPECT_EQ(rates.at(24), "1/128T");
}
#endif

}  // namespace

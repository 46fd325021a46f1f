// A started instance for the tests: host, plug-in, event lists and one block's buffers, with
// the input a sine; and the engine run directly, the reference the plug-in's audio is held to.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "clap_host.h"
#include "dsp/engine.h"
#include "platform/realtime.h"

struct Instance {
  ClapTestHost host;
  TestPlugin t;
  InputEvents in;
  OutputEvents out;
  bool active = false;

  // Created, initialised, activated at rate and processing.
  void start(double rate = 48000) {
    clap_test_host_init(&host);
    ASSERT_TRUE(test_plugin_create(&t, &host));
    input_events_init(&in);
    output_events_init(&out);
    ASSERT_TRUE(t.plugin->activate(t.plugin, rate, 1, 8192));
    active = true;
    ASSERT_TRUE(t.plugin->start_processing(t.plugin));
  }
  ~Instance() {
    if (!t.plugin) return;
    if (active) t.plugin->stop_processing(t.plugin);
    test_plugin_destroy(&t, active);
  }

  // One block of input, with the pending events; the input list is emptied, the output list
  // holds this block's events.
  std::vector<float> run(const std::vector<float>& input, const clap_event_transport* transport = nullptr) {
    Block b;
    block_init(&b, static_cast<uint32_t>(input.size()));
    b.in = input;
    output_events_clear(&out);
    block_set_events(&b, &in, &out);
    b.process.transport = transport;
    EXPECT_EQ(CLAP_PROCESS_CONTINUE, t.plugin->process(t.plugin, &b.process));
    input_events_clear(&in);
    return b.out;
  }

  double value(uint32_t index) {
    double v = -12345;
    EXPECT_TRUE(t.params->get_value(t.plugin, param_infos[index].id, &v));
    return v;
  }
};

// A test signal: a sine with a little of a second one, n samples.
inline std::vector<float> test_signal(size_t n, size_t offset = 0) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i + offset);
    x[i] = 0.5f * std::sin(0.05f * t) + 0.1f * std::sin(0.31f * t);
  }
  return x;
}

// The engine itself, started as an instance starts: defaults, rate, reset.
struct Reference {
  Engine e;
  // values: the 32 inputs it starts with (null: the defaults).
  explicit Reference(float rate = 48000, const float* values = nullptr) {
    engine_init(&e);
    for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i)
      engine_set_parameter(&e, i, values ? values[i] : static_cast<float>(param_input_ranges[i].def));
    engine_set_sample_rate(&e, rate);
    engine_reset(&e);
  }
  void set(uint32_t index, float plain) { engine_set_parameter(&e, index, plain); }
  // Samples [from, to) of x into y.
  void run(const std::vector<float>& x, std::vector<float>& y, size_t from, size_t to) {
    const uint32_t saved = platform_fp_enter();  // the plug-in's own bracket
    engine_process(&e, x.data() + from, y.data() + from, static_cast<uint32_t>(to - from));
    platform_fp_restore(saved);
  }
};

inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

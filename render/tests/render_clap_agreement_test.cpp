// The offline renderer and the CLAP plug-in run the same engine: the same sound file with the
// same settings and transport, rendered by yawpa-render and processed by the built .clap as a
// host would (values in a flush before activation, then blocks with a rolling transport), must
// give the same bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <sndfile.h>

#include "clap/tests/clap_host.h"
#include "dsp/params.h"
#include "render_process.h"

namespace {

TEST(ClapRenderAgreement, SameBitsAsYawpaRender) {
  ScratchDir dir;
  const Sound in = decaying_sawtooth(30000);
  ASSERT_TRUE(write_sound(dir.file("in.wav"), in));
  struct Control {
    const char* key;
    uint32_t index;
    double value;
  };
  const Control controls[] = {
      {"position", PARAM_POSITION, 20}, {"mix", PARAM_MIX, 80},          {"mid_on", PARAM_MID_ON, 1},
      {"lfo_on", PARAM_LFO_ON, 1},      {"lfo_sync", PARAM_LFO_SYNC, 1}, {"lfo_sync_rate", PARAM_LFO_SYNC_RATE, 12},
      {"env_on", PARAM_ENV_ON, 1},      {"env_amount", PARAM_ENV_AMOUNT, 30}, {"env_release", PARAM_ENV_RELEASE, 60},
  };
  std::vector<std::string> args = {dir.file("in.wav"), dir.file("render.wav"), "--tempo", "132", "--playing"};
  for (const Control& c : controls) args.push_back(std::string(c.key) + "=" + std::to_string(c.value));
  const ProcessResult rendered = run_render(args);
  ASSERT_EQ(0, rendered.exit_code) << rendered.err;
  Sound want;
  ASSERT_TRUE(read_sound(dir.file("render.wav"), &want));
  ASSERT_EQ(in.samples.size(), want.samples.size());

  ClapTestHost host;
  clap_test_host_init(&host);
  TestPlugin t;
  ASSERT_TRUE(test_plugin_create(&t, &host));
  InputEvents events;
  input_events_init(&events);
  for (const Control& c : controls) input_events_value(&events, 0, param_infos[c.index].id, c.value);
  t.params->flush(t.plugin, &events.face, nullptr);
  ASSERT_TRUE(t.plugin->activate(t.plugin, 44100, 1, 512));
  ASSERT_TRUE(t.plugin->start_processing(t.plugin));
  // The renderer's transport: 132 BPM, rolling from song position 0, no time signature.
  clap_event_transport transport = transport_at(132, 0, true);
  transport.flags &= ~CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
  std::vector<float> got;
  for (size_t at = 0; at < in.samples.size(); at += 512) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(512, in.samples.size() - at));
    Block b;
    block_init(&b, n);
    memcpy(b.in.data(), in.samples.data() + at, n * sizeof(float));
    b.process.transport = &transport;
    t.plugin->process(t.plugin, &b.process);
    got.insert(got.end(), b.out.begin(), b.out.end());
  }
  t.plugin->stop_processing(t.plugin);
  test_plugin_destroy(&t, true);
  size_t differing = 0;
  for (size_t i = 0; i < got.size(); ++i) differing += memcmp(&got[i], &want.samples[i], sizeof(float)) != 0;
  EXPECT_EQ(0u, differing);
  float peak = 0;
  for (float v : got) peak = std::fmax(peak, std::fabs(v));
  EXPECT_GT(peak, 0.01f);
}

}  // namespace

// A render must be exactly what the engine gives when a host drives it: the same start-up,
// one engine per channel, the same blocks, the same floating-point mode. The reference here
// drives the engine directly over the samples the input file holds and must match bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sndfile.h>

#include "dsp/engine.h"
#include "platform/realtime.h"
#include "render/render_run.h"
#include "render_process.h"

namespace {

using Overrides = std::vector<std::pair<uint32_t, float>>;

// The transport a host reports: a tempo, and/or playing from the start at speed 1.
struct HostTransport {
  float tempo;  // 0: not reported
  bool playing;
};

// The engine as a host runs it over one channel: init, defaults, the given values in index
// order, the rate, reset; the transport once before the first block; blocks of
// RENDER_BLOCK_FRAMES inside the flush-to-zero bracket when ftz is set.
std::vector<float> reference_channel(const std::vector<float>& in, float rate, const Overrides& values,
                                     HostTransport host, bool ftz = true) {
  Engine e;
  engine_init(&e);
  engine_set_defaults(&e);
  for (const auto& [index, value] : values) engine_set_parameter(&e, index, value);
  engine_set_sample_rate(&e, rate);
  engine_reset(&e);

  TransportInfo t = {};
  if (host.tempo > 0) {
    t.valid |= TRANSPORT_TEMPO;
    t.tempo = host.tempo;
  }
  if (host.playing) {
    t.valid |= TRANSPORT_ROLLING | TRANSPORT_SPEED | TRANSPORT_POSITION;
    t.rolling = 1;
    t.speed = 1.0f;
    t.position = 0.0;
  }
  t.changed = t.valid;

  std::vector<float> out(in.size());
  for (size_t at = 0; at < in.size(); at += RENDER_BLOCK_FRAMES) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(RENDER_BLOCK_FRAMES, in.size() - at));
    const uint32_t saved = ftz ? platform_fp_enter() : 0;
    if (at == 0) engine_apply_transport(&e, &t);
    engine_process(&e, in.data() + at, out.data() + at, n);
    if (ftz) platform_fp_restore(saved);
  }
  return out;
}

std::vector<float> channel_of(const Sound& s, int c) {
  std::vector<float> x(static_cast<size_t>(s.frames()));
  for (size_t i = 0; i < x.size(); ++i) x[i] = s.samples[i * s.channels + c];
  return x;
}

Sound reference_render(const Sound& in, const Overrides& values, HostTransport host) {
  Sound out = in;
  for (int c = 0; c < in.channels; ++c) {
    const std::vector<float> y = reference_channel(channel_of(in, c), static_cast<float>(in.sample_rate), values, host);
    for (size_t i = 0; i < y.size(); ++i) out.samples[i * in.channels + c] = y[i];
  }
  return out;
}

// Index of the first sample whose bits differ, or -1.
int64_t first_difference(const std::vector<float>& a, const std::vector<float>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<int64_t>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<int64_t>(std::min(a.size(), b.size()));
}

// A bass-like sawtooth per channel, each at its own pitch and level, with a little noise and
// a decaying pluck every 0.25 s so the envelope follower has something to follow.
Sound test_input(int format, int channels, int rate, int64_t frames) {
  Sound s{format, channels, rate, std::vector<float>(static_cast<size_t>(frames * channels))};
  uint32_t noise = 0x1234567u;
  for (int c = 0; c < channels; ++c) {
    float phase = 0.0f;
    const float inc = (55.0f * static_cast<float>(c + 1)) / static_cast<float>(rate);
    for (int64_t i = 0; i < frames; ++i) {
      phase += inc;
      if (phase >= 1.0f) phase -= 1.0f;
      noise = noise * 1664525u + 1013904223u;
      const float n = static_cast<float>(noise >> 8) * (1.0f / 16777216.0f) - 0.5f;
      const float pluck = 1.0f - static_cast<float>(i % (rate / 4)) / static_cast<float>(rate / 4);
      s.samples[static_cast<size_t>(i * channels + c)] = ((2.0f * phase - 1.0f) * pluck * 0.3f + n * 0.02f) / (c + 1);
    }
  }
  return s;
}

// A 50 ms burst, then silence: the formant bands ring down into the denormal range, where
// only the flush-to-zero mode decides the bits of the tail.
Sound burst_then_silence(int rate, int64_t frames) {
  Sound s = test_input(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate, frames);
  for (size_t i = static_cast<size_t>(rate / 20); i < s.samples.size(); ++i) s.samples[i] = 0.0f;
  return s;
}

struct RoundTripCase {
  const char* name;
  int format;
  int channels;
  int rate;
  int64_t frames;
  std::vector<std::string> options;  // before IN and OUT
  std::vector<std::string> assignments;
  Overrides expected;  // the values the engine must be given, in index order
  HostTransport host;
  int warnings;  // lines expected on stderr
};

const RoundTripCase ROUND_TRIPS[] = {
    {"mono_defaults", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, 3000, {}, {}, {}, {0, false}, 0},
    {"stereo_modulated",
     SF_FORMAT_WAV | SF_FORMAT_FLOAT,
     2,
     48000,
     20000,
     {},
     {"position=30", "lfo_on=1", "lfo_free_rate=5", "env_on=1", "env_attack=5"},
     {{PARAM_POSITION, 30}, {PARAM_LFO_ON, 1}, {PARAM_LFO_FREE_RATE, 5}, {PARAM_ENV_ON, 1}, {PARAM_ENV_ATTACK, 5}},
     {0, false},
     0},
    // Given out of index order, read from FLAC, three channels, synchronised to a rolling host.
    {"flac_three_channels_synced",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
     3,
     96000,
     10000,
     {"--tempo", "140", "--playing"},
     {"lfo_sync_phase=90", "lfo_sync_rate=14", "lfo_sync=1", "lfo_on=1", "mid_on=1"},
     {{PARAM_MID_ON, 1}, {PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_LFO_SYNC_RATE, 14}, {PARAM_LFO_SYNC_PHASE, 90}},
     {140, true},
     0},
    // A stopped host that reports only its tempo still sets the synchronised rate.
    {"tempo_without_playing",
     SF_FORMAT_WAV | SF_FORMAT_FLOAT,
     1,
     48000,
     8000,
     {"--tempo=60"},
     {"lfo_on=1", "lfo_sync=1", "lfo_sync_rate=20"},
     {{PARAM_LFO_ON, 1}, {PARAM_LFO_SYNC, 1}, {PARAM_LFO_SYNC_RATE, 20}},
     {60, false},
     0},
    // Conditioned like host automation; the clamped ones warn, one line each.
    {"conditioned_values",
     SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
     1,
     22050,
     5000,
     {},
     {"position=150", "lfo_sync_rate=7.6", "mid_on=0.7", "env_on=1", "env_amount=-250", "lfo_skew=-1e400",
      "lfo_on=1", "bypass=0.2"},
     {{PARAM_POSITION, 100},
      {PARAM_MID_ON, 1},
      {PARAM_LFO_ON, 1},
      {PARAM_LFO_SKEW, -100},
      {PARAM_LFO_SYNC_RATE, 8},
      {PARAM_ENV_ON, 1},
      {PARAM_ENV_AMOUNT, -100},
      {PARAM_BYPASS, 0}},
     {0, false},
     3},
    {"empty_file", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, 0, {}, {"position=10"}, {{PARAM_POSITION, 10}}, {0, false}, 0},
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RenderRoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RenderRoundTrip, MatchesTheEngineDrivenDirectly) {
  const RoundTripCase& tc = GetParam();
  ScratchDir dir;
  const std::string in_path = dir.file("in.snd");
  const std::string out_path = dir.file("out.wav");
  ASSERT_TRUE(write_sound(in_path, test_input(tc.format, tc.channels, tc.rate, tc.frames)));
  Sound in;
  ASSERT_TRUE(read_sound(in_path, &in));  // what the file holds, after its own quantisation

  std::vector<std::string> args = tc.options;
  args.push_back(in_path);
  args.push_back(out_path);
  args.insert(args.end(), tc.assignments.begin(), tc.assignments.end());
  const ProcessResult r = run_render(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(line_count(r.err), tc.warnings) << r.err;

  Sound out;
  ASSERT_TRUE(read_sound(out_path, &out));
  EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  EXPECT_EQ(out.channels, tc.channels);
  EXPECT_EQ(out.sample_rate, tc.rate);
  ASSERT_EQ(out.frames(), tc.frames);
  const Sound expected = reference_render(in, tc.expected, tc.host);
  EXPECT_EQ(first_difference(out.samples, expected.samples), -1);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.snd", "out.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderRoundTrip, testing::ValuesIn(ROUND_TRIPS),
                         [](const testing::TestParamInfo<RoundTripCase>& p) { return p.param.name; });

// The ring-down of a burst reaches denormals; a render without the flush-to-zero bracket
// would keep them and differ in the tail.
TEST(RenderRoundTrip, FlushesDenormalsLikeAHost) {
  ScratchDir dir;
  const Sound in = burst_then_silence(48000, 96000);
  ASSERT_TRUE(write_sound(dir.file("in.wav"), in));
  const ProcessResult r = run_render({dir.file("in.wav"), dir.file("out.wav")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Sound out;
  ASSERT_TRUE(read_sound(dir.file("out.wav"), &out));

  const std::vector<float> flushed = reference_channel(in.samples, 48000.0f, {}, {0, false}, true);
  const std::vector<float> kept = reference_channel(in.samples, 48000.0f, {}, {0, false}, false);
  ASSERT_NE(first_difference(flushed, kept), -1) << "the fixture no longer reaches denormals";
  EXPECT_EQ(first_difference(out.samples, flushed), -1);
}

// Integer output must clip the wet signal's peaks at full scale, not wrap them around.
TEST(RenderRoundTrip, IntegerOutputClipsAtFullScale) {
  ScratchDir dir;
  Sound in = test_input(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, 24000);
  for (float& x : in.samples) x *= 3.0f;
  ASSERT_TRUE(write_sound(dir.file("in.wav"), in));
  const ProcessResult r = run_render({"--format", "pcm16", dir.file("in.wav"), dir.file("out.wav")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Sound out;
  ASSERT_TRUE(read_sound(dir.file("out.wav"), &out));
  EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

  const std::vector<float> wet = reference_channel(in.samples, 48000.0f, {}, {0, false});
  ASSERT_EQ(out.samples.size(), wet.size());
  int over = 0;
  for (size_t i = 0; i < wet.size(); ++i) {
    const float clipped = std::max(-1.0f, std::min(32767.0f / 32768.0f, wet[i]));
    over += wet[i] > 1.0f || wet[i] < -1.0f;
    ASSERT_NEAR(out.samples[i], clipped, 1.5f / 32768.0f) << "sample " << i << " of " << wet[i];
  }
  EXPECT_GT(over, 0) << "the fixture no longer goes above full scale";
}

}  // namespace

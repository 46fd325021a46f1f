// The renderer and the LV2 plug-in run the same engine; set the same way, a render and the
// plug-in in a real LV2 host must give the same bits. Skipped when this build has no LV2
// bundle or the machine has no lv2apply.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sndfile.h>
#include <sys/stat.h>

#include "render_process.h"
#include "yawpa_settings.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

TEST(RenderAgreesWithLv2Host, SameBitsAsLv2apply) {
  if (!exists(std::string(YAWPA_LV2_BUNDLES) + "/korvo-yawpa.lv2/manifest.ttl")) {
    GTEST_SKIP() << "no LV2 bundle in " << YAWPA_LV2_BUNDLES;
  }
  ScratchDir dir;
  const Sound in = decaying_sawtooth(30000);
  ASSERT_TRUE(write_sound(dir.file("in.wav"), in));
  const std::vector<std::pair<std::string, std::string>> controls = {
      {"position", "20"}, {"mix", "80"},          {"mid_on", "1"},         {"lfo_on", "1"},     {"lfo_waveform", "2.5"},
      {"lfo_free_rate", "3"}, {"env_on", "1"},    {"env_amount", "30"},    {"env_release", "60"}};

  std::vector<std::string> render_args = {dir.file("in.wav"), dir.file("render.wav")};
  std::vector<std::string> host_args = {"-i", dir.file("in.wav"), "-o", dir.file("host.wav")};
  for (const auto& [key, value] : controls) {
    render_args.push_back(key + "=" + value);
    host_args.insert(host_args.end(), {"-c", key, value});
  }
  host_args.push_back(YAWPA_LV2_URI);

  const ProcessResult rendered = run_render(render_args);
  ASSERT_EQ(rendered.exit_code, 0) << rendered.err;
  ScratchDir logs;
  const ProcessResult hosted = wait_render(
      start_program("lv2apply", host_args, {std::string("LV2_PATH=") + YAWPA_LV2_BUNDLES}, logs.path), logs.path);
  if (hosted.exit_code == 127) GTEST_SKIP() << "no lv2apply on this machine";
  ASSERT_EQ(hosted.exit_code, 0) << hosted.err;

  Sound a, b;
  ASSERT_TRUE(read_sound(dir.file("render.wav"), &a));
  ASSERT_TRUE(read_sound(dir.file("host.wav"), &b));
  ASSERT_EQ(a.samples.size(), b.samples.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.samples.size(); ++i) differing += std::memcmp(&a.samples[i], &b.samples[i], sizeof(float)) != 0;
  EXPECT_EQ(differing, 0u);
}

}  // namespace

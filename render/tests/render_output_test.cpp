// Where a render writes: its temporary file sits beside the target under a short name of its
// own, so a target may have the longest name a folder allows, and renders running at the same
// time in one folder never share a temporary file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sndfile.h>

#include "render_process.h"

namespace {

const Sound INPUT{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, std::vector<float>(9600, 0.25f)};

TEST(RenderOutput, TakesTheLongestNamesAFolderAllows) {
  for (size_t length : {250u, 255u}) {  // 255: the longest name the file system takes
    ScratchDir dir;
    ASSERT_TRUE(write_sound(dir.file("in.wav"), INPUT));
    const std::string name = std::string(length - 4, 'n') + ".wav";
    const ProcessResult r = run_render({dir.file("in.wav"), dir.file(name)});
    EXPECT_EQ(0, r.exit_code) << length << ": " << r.err;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.wav", name})) << length;
    Sound out;
    ASSERT_TRUE(read_sound(dir.file(name), &out)) << length;
    EXPECT_EQ(INPUT.frames(), out.frames()) << length;
  }
}

TEST(RenderOutput, ConcurrentRendersInOneFolderKeepApart) {
  ScratchDir dir;
  ASSERT_TRUE(write_sound(dir.file("in.wav"), INPUT));
  constexpr int RENDERS = 6;
  std::vector<std::unique_ptr<ScratchDir>> logs;
  std::vector<int> pids;
  std::vector<std::string> want = {"in.wav"};
  for (int i = 0; i < RENDERS; ++i) {
    logs.push_back(std::make_unique<ScratchDir>());
    const std::string name = "out" + std::to_string(i) + ".wav";
    want.push_back(name);
    pids.push_back(start_render({dir.file("in.wav"), dir.file(name), "position=" + std::to_string(i * 20)},
                                logs.back()->path));
  }
  for (int i = 0; i < RENDERS; ++i) {
    const ProcessResult r = wait_render(pids[i], logs[i]->path);
    EXPECT_EQ(0, r.exit_code) << i << ": " << r.err;
  }
  EXPECT_EQ(dir.list(), want);
  for (int i = 0; i < RENDERS; ++i) {
    Sound out;
    ASSERT_TRUE(read_sound(dir.file(want[i + 1]), &out)) << i;
    EXPECT_EQ(INPUT.frames(), out.frames()) << i;
  }
}

}  // namespace

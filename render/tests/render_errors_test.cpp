// Bad input must end the render with one clear line on stderr and a non-zero exit, and must
// leave the output folder exactly as it was: no target, no temporary file, and an existing
// target untouched.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "render_process.h"

namespace {

// Placeholders in a case's arguments: @IN a valid input, @TEXT a text file, @OUT the target,
// @DIR the folder itself, @SYMLINK and @HARDLINK links to the input, @SLOW and @FAST inputs
// at sample rates outside the supported range.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::vector<std::string> says;  // each must appear in the error line
};

const ErrorCase ERROR_CASES[] = {
    {"missing_input", {"@DIR/nothing.wav", "@OUT"}, 1, {"cannot read '", "nothing.wav"}},
    {"newline_in_name", {"@DIR/two\nlines.wav", "@OUT"}, 1, {"cannot read '", "two?lines.wav"}},
    {"not_a_sound_file", {"@TEXT", "@OUT"}, 1, {"cannot read '", "notes.wav"}},
    // The clamp warning of a value before the bad one must not make it two lines.
    {"unknown_key", {"@IN", "@OUT", "position=150", "pitch=3"}, 2,
     {"unknown parameter 'pitch'", "valid keys: position, mix, heel_jaw", "env_release, bypass"}},
    {"output_parameter_is_no_key", {"@IN", "@OUT", "out_position=3"}, 2, {"unknown parameter 'out_position'"}},
    {"word_for_value", {"@IN", "@OUT", "position=abc"}, 2, {"position", "not a number", "'abc'"}},
    {"empty_value", {"@IN", "@OUT", "mix="}, 2, {"mix", "not a number"}},
    {"trailing_text", {"@IN", "@OUT", "lfo_free_rate=2Hz"}, 2, {"lfo_free_rate", "not a number"}},
    {"nan_value", {"@IN", "@OUT", "position=nan"}, 2, {"position", "not a number"}},
    {"assignment_without_value", {"@IN", "@OUT", "position"}, 2, {"expected key=value"}},
    {"tempo_not_a_number", {"--tempo", "fast", "@IN", "@OUT"}, 2, {"--tempo"}},
    {"tempo_zero", {"--tempo=0", "@IN", "@OUT"}, 2, {"--tempo"}},
    {"tempo_without_value", {"@IN", "@OUT", "--tempo"}, 2, {"--tempo needs a value"}},
    // The engine takes the tempo as a float: each of these is not a positive finite one.
    {"tempo_infinite_as_float", {"--tempo", "1e300", "@IN", "@OUT"}, 2, {"--tempo", "finite", "'1e300'"}},
    {"tempo_zero_as_float", {"--tempo", "1e-50", "@IN", "@OUT"}, 2, {"--tempo", "'1e-50'"}},
    {"tempo_infinite", {"--tempo=inf", "@IN", "@OUT"}, 2, {"--tempo", "'inf'"}},
    {"tempo_nan", {"--tempo=nan", "@IN", "@OUT"}, 2, {"--tempo", "'nan'"}},
    {"tempo_negative", {"--tempo=-120", "@IN", "@OUT"}, 2, {"--tempo", "'-120'"}},
    // However the output names the input, the render would replace it.
    {"output_is_input", {"@IN", "@IN"}, 1, {"cannot write '", "in.wav': it is the input file"}},
    {"output_is_input_spelt_otherwise", {"@IN", "@DIR/./in.wav"}, 1, {"it is the input file"}},
    {"output_is_a_symlink_to_input", {"@IN", "@SYMLINK"}, 1, {"symlink.wav': it is the input file"}},
    {"output_is_a_hard_link_to_input", {"@IN", "@HARDLINK"}, 1, {"hardlink.wav': it is the input file"}},
    {"input_through_a_symlink", {"@SYMLINK", "@IN"}, 1, {"it is the input file"}},
    {"sample_rate_below_range", {"@SLOW", "@OUT"}, 1, {"cannot read '", "slow.wav", "7999 Hz", "8000 to 768000 Hz"}},
    {"sample_rate_above_range", {"@FAST", "@OUT"}, 1, {"cannot read '", "fast.wav", "768001 Hz"}},
    {"unknown_option", {"--wet", "@IN", "@OUT"}, 2, {"unknown option '--wet'"}},
    {"unknown_format", {"--format", "mp3", "@IN", "@OUT"}, 2, {"--format"}},
    {"no_output_named", {"@IN"}, 2, {"expected an input and an output"}},
    {"output_folder_missing", {"@IN", "@DIR/no/such/out.wav"}, 1, {"cannot write '", "no/such/out.wav"}},
    {"output_is_a_folder", {"@IN", "@DIR"}, 1, {"cannot write '", "folder"}},
};

std::string expand(const std::string& arg, const ScratchDir& dir) {
  const struct {
    const char* token;
    std::string value;
  } tokens[] = {{"@IN", dir.file("in.wav")},           {"@TEXT", dir.file("notes.wav")},
                {"@OUT", dir.file("out.wav")},         {"@DIR", dir.path},
                {"@SYMLINK", dir.file("symlink.wav")}, {"@HARDLINK", dir.file("hardlink.wav")},
                {"@SLOW", dir.file("slow.wav")},       {"@FAST", dir.file("fast.wav")}};
  for (const auto& t : tokens) {
    if (arg.rfind(t.token, 0) == 0) return t.value + arg.substr(std::string(t.token).size());
  }
  return arg;
}

void write_fixtures(const ScratchDir& dir) {
  Sound s{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, std::vector<float>(4800, 0.25f)};
  ASSERT_TRUE(write_sound(dir.file("in.wav"), s));
  std::ofstream(dir.file("notes.wav")) << "not a sound file\n";
  ASSERT_EQ(0, symlink("in.wav", dir.file("symlink.wav").c_str()));
  ASSERT_EQ(0, link(dir.file("in.wav").c_str(), dir.file("hardlink.wav").c_str()));
  s.sample_rate = 7999;
  ASSERT_TRUE(write_sound(dir.file("slow.wav"), s));
  s.sample_rate = 768001;
  ASSERT_TRUE(write_sound(dir.file("fast.wav"), s));
}

std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RenderRejects : public testing::TestWithParam<ErrorCase> {};

TEST_P(RenderRejects, WithOneLineAndNothingWritten) {
  const ErrorCase& tc = GetParam();
  ScratchDir dir;
  write_fixtures(dir);
  const std::vector<std::string> before = dir.list();
  const std::string input = read_text(dir.file("in.wav"));

  std::vector<std::string> args;
  for (const std::string& a : tc.args) args.push_back(expand(a, dir));
  const ProcessResult r = run_render(args);

  EXPECT_EQ(r.exit_code, tc.exit_code) << r.err;
  EXPECT_EQ(line_count(r.err), 1) << r.err;
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_EQ(r.err.rfind("yawpa-render: ", 0), 0u) << r.err;
  for (const std::string& s : tc.says) EXPECT_NE(r.err.find(s), std::string::npos) << "missing '" << s << "' in " << r.err;
  EXPECT_EQ(dir.list(), before);
  EXPECT_EQ(read_text(dir.file("in.wav")), input);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderRejects, testing::ValuesIn(ERROR_CASES),
                         [](const testing::TestParamInfo<ErrorCase>& p) { return p.param.name; });

TEST(RenderRejectsTarget, ExistingOutputSurvivesAFailedRender) {
  ScratchDir dir;
  write_fixtures(dir);
  std::ofstream(dir.file("out.wav")) << "an earlier render\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{dir.file("in.wav"), dir.file("out.wav"), "pitch=1"},
        std::vector<std::string>{dir.file("notes.wav"), dir.file("out.wav")}}) {
    const ProcessResult r = run_render(args);
    EXPECT_NE(r.exit_code, 0);
    EXPECT_EQ(read_text(dir.file("out.wav")), "an earlier render\n");
  }
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"fast.wav", "hardlink.wav", "in.wav", "notes.wav", "out.wav",
                                                  "slow.wav", "symlink.wav"}));
}

// A render killed halfway must take its temporary file with it. The input is a pipe that the
// test feeds by hand, so the render is provably mid-file, its temporary file on disk, when
// the signal arrives.
TEST(RenderRejectsTarget, InterruptedRenderLeavesNothingBehind) {
  ScratchDir dir;
  ScratchDir scratch;
  Sound s{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, std::vector<float>(48000, 0.25f)};
  ASSERT_TRUE(write_sound(scratch.file("source.wav"), s));
  const std::string bytes = read_text(scratch.file("source.wav"));
  std::ofstream(dir.file("out.wav")) << "an earlier render\n";
  ASSERT_EQ(mkfifo(dir.file("in.wav").c_str(), 0600), 0);
  signal(SIGPIPE, SIG_IGN);

  const int pid = start_render({dir.file("in.wav"), dir.file("out.wav")}, scratch.path);
  // A failed assertion below must not leave the render waiting on its pipe forever.
  struct KillOnExit {
    int pid;
    ~KillOnExit() {
      if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
    }
  } guard{pid};
  // Opening a pipe's writing end waits for a reader; poll instead, so a render that never
  // opens its input fails the test rather than hanging it.
  int pipe = -1;
  for (int tries = 0; tries < 1000 && pipe < 0; ++tries) {
    pipe = open(dir.file("in.wav").c_str(), O_WRONLY | O_NONBLOCK);
    if (pipe < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GE(pipe, 0) << "the render never opened its input";
  fcntl(pipe, F_SETFL, fcntl(pipe, F_GETFL) & ~O_NONBLOCK);
  ASSERT_EQ(write(pipe, bytes.data(), bytes.size() / 2), static_cast<ssize_t>(bytes.size() / 2));

  // Wait for the temporary file: the render has started writing and now waits for input.
  bool writing = false;
  for (int tries = 0; tries < 1000 && !writing; ++tries) {
    for (const std::string& name : dir.list()) writing |= name.rfind(".yawpa-render-", 0) == 0;
    if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(writing) << "no temporary file appeared";
  kill(pid, SIGTERM);
  const ProcessResult r = wait_render(pid, scratch.path);
  guard.pid = 0;
  close(pipe);

  EXPECT_TRUE(r.signalled && r.signal == SIGTERM) << r.exit_code << " " << r.err;
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.wav", "out.wav"}));
  EXPECT_EQ(read_text(dir.file("out.wav")), "an earlier render\n");
}

}  // namespace

// What the editor process decides without a display: its command line, the plug-in's
// commands and where the page may go.
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor/linux/helper_line.h"
#include "editor_process/command_line.h"
#include "editor_process/decimal_text.h"
#include "editor_process/helper_command.h"
#include "editor_process/key_symbols.h"
#include "editor_process/navigation_policy.h"

namespace {

TEST(DecimalText, OnlyTheCanonicalSpellingWithinTheLimit) {
  const struct {
    const char* text;
    uint64_t max;
    bool ok;
    uint64_t value;
  } cases[] = {
      {"0", 10, true, 0},
      {"16384", 16384, true, 16384},
      {"16385", 16384, false, 0},
      {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, false, 0},  // one past: no wrap-around
      {"99999999999999999999", UINT64_MAX, false, 0},
      {"5", 0, false, 0},
      {"", 10, false, 0},
      {"007", 10, false, 0},
      {"+7", 10, false, 0},
      {"-7", 10, false, 0},
      {" 7", 10, false, 0},
      {"7 ", 10, false, 0},
      {"0x7", 10, false, 0},
  };
  for (const auto& c : cases) {
    uint64_t value = 12345;
    EXPECT_EQ(decimal_text_read(c.text, strlen(c.text), c.max, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 12345u) << c.text;
  }
}

bool parse(std::vector<const char*> args, HelperOptions* options) {
  args.insert(args.begin(), "yawpa-editor");
  return helper_options_parse(options, int(args.size()), args.data());
}

TEST(HelperOptions, ReadsEachOptionOnceInAnyOrder) {
  HelperOptions options = {};
  ASSERT_TRUE(parse({"--size", "16384", "1", "--page", "/a b/index.html", "--parent", "536870911", "--socket", "7"},
                    &options));
  EXPECT_EQ(options.socket_fd, 7);
  EXPECT_EQ(options.parent_xid, EDITOR_XID_MAX);
  EXPECT_STREQ(options.page_path, "/a b/index.html");
  EXPECT_EQ(options.width, 16384);
  EXPECT_EQ(options.height, 1);
}

TEST(HelperOptions, RefusesWhatThePlugInWouldNeverWrite) {
  const std::vector<std::vector<const char*>> cases = {
      {},
      {"--socket", "3", "--parent", "0", "--page", "/p"},  // no size
      {"--socket", "3", "--parent", "0", "--page", "/p", "--size", "1"},
      {"--socket", "3", "--socket", "3", "--parent", "0", "--page", "/p", "--size", "1", "1"},
      {"--socket", "3", "--parent", "0", "--page", "/p", "--size", "1", "1", "--verbose"},
      {"--socket", "3", "--parent", "0", "--page", "/p", "--size", "1", "1", "x"},
      {"--socket", "2147483648", "--parent", "0", "--page", "/p", "--size", "1", "1"},
      {"--socket", "3", "--parent", "536870912", "--page", "/p", "--size", "1", "1"},
      {"--socket", "3", "--parent", "0", "--page", "p", "--size", "1", "1"},
      {"--socket", "3", "--parent", "0", "--page", "/\xc3", "--size", "1", "1"},
      {"--socket", "3", "--parent", "0", "--page", "/p", "--size", "0", "1"},
      {"--socket", "3", "--parent", "0", "--page", "/p", "--size", "1", "16385"},
  };
  for (const auto& args : cases) {
    HelperOptions options = {};
    std::string shown;
    for (const char* arg : args) shown += std::string("[") + arg + "] ";
    EXPECT_FALSE(parse(args, &options)) << shown;
  }
}

TEST(HelperCommand, ReadsPostsSizesAndQuitAndNothingElse) {
  const struct {
    std::string line;
    HelperCommandKind kind;
    std::string text;
    int32_t width, height;
  } cases[] = {
      {"p s 00000005 42c80000", HELPER_COMMAND_POST, "s 00000005 42c80000", 0, 0},
      {"p ", HELPER_COMMAND_POST, "", 0, 0},
      {std::string("p a\0b", 5), HELPER_COMMAND_POST, std::string("a\0b", 3), 0, 0},
      {"z 700 677", HELPER_COMMAND_SIZE, "", 700, 677},
      {"z 1 16384", HELPER_COMMAND_SIZE, "", 1, 16384},
      {"q", HELPER_COMMAND_QUIT, "", 0, 0},
      {"", HELPER_COMMAND_NONE, "", 0, 0},
      {"p", HELPER_COMMAND_NONE, "", 0, 0},
      {"pa", HELPER_COMMAND_NONE, "", 0, 0},
      {"q ", HELPER_COMMAND_NONE, "", 0, 0},
      {"qq", HELPER_COMMAND_NONE, "", 0, 0},
      {"r 5", HELPER_COMMAND_NONE, "", 0, 0},
      {"z 0 5", HELPER_COMMAND_NONE, "", 0, 0},
      {"z 5 16385", HELPER_COMMAND_NONE, "", 0, 0},
      {"z 5", HELPER_COMMAND_NONE, "", 0, 0},
      {"z 5 5 5", HELPER_COMMAND_NONE, "", 0, 0},
      {"z  5 5", HELPER_COMMAND_NONE, "", 0, 0},
      {std::string("z 5\0 5", 6), HELPER_COMMAND_NONE, "", 0, 0},
  };
  for (const auto& c : cases) {
    const HelperCommand command = helper_command_parse(c.line.data(), c.line.size());
    EXPECT_EQ(command.kind, c.kind) << c.line;
    if (command.kind == HELPER_COMMAND_POST) {
      EXPECT_EQ(std::string(command.text, command.length), c.text);
    }
    if (command.kind == HELPER_COMMAND_SIZE) {
      EXPECT_EQ(command.width, c.width);
      EXPECT_EQ(command.height, c.height);
    }
  }
}

// The plug-in writes the scale as helper_line_scale_mille gives it, this end reads it back:
// the usual scales arrive exactly, the rest to a thousandth, and no line carries a scale
// outside 0.5..4 either way.
TEST(HelperCommand, TheScaleLineRoundTripsAndNothingOutOfRangeCrossesIt) {
  const struct {
    double sent;
    const char* line;  // null: the plug-in sends no line
    double read;
  } cases[] = {
      {1.0, "x 1000", 1.0},        {1.5, "x 1500", 1.5},       {2.0, "x 2000", 2.0},
      {1.25, "x 1250", 1.25},      {0.5, "x 500", 0.5},        {4.0, "x 4000", 4.0},
      {4.0 / 3.0, "x 1333", 1.333}, {2.0004, "x 2000", 2.0},   {1.2346, "x 1235", 1.235},
      {0.4999, nullptr, 0},        {4.0001, nullptr, 0},       {0.0, nullptr, 0},
      {-2.0, nullptr, 0},          {1e300, nullptr, 0},        {NAN, nullptr, 0},
      {INFINITY, nullptr, 0},      {-INFINITY, nullptr, 0},
  };
  for (const auto& c : cases) {
    uint32_t mille = 0;
    ASSERT_EQ(helper_line_scale_mille(c.sent, &mille), c.line != nullptr) << c.sent;
    if (c.line == nullptr) continue;
    const std::string line = "x " + std::to_string(mille);
    EXPECT_EQ(line, c.line);
    const HelperCommand command = helper_command_parse(line.data(), line.size());
    ASSERT_EQ(command.kind, HELPER_COMMAND_SCALE) << line;
    EXPECT_DOUBLE_EQ(command.scale, c.read) << line;
  }
  // Lines the plug-in never writes are no command.
  const std::string bad_lines[] = {"x 499",  "x 4001",   "x 0",       "x 1.5", "x 01500", "x +1500",
                                   "x -1500", "x 1500 ", "x  1500",   "x 1500 1", "x ",  "x",
                                   "x 99999999999999999999", "X 1500", std::string("x 15\0" "00", 7)};
  for (const std::string& bad : bad_lines)
    EXPECT_EQ(helper_command_parse(bad.data(), bad.size()).kind, HELPER_COMMAND_NONE) << bad;
}

TEST(NavigationVerdict, ThePageFolderLoadsWebAddressesTheUserOpensGoOutTheRestIsRefused) {
  const char* folder = "/opt/yawpa.lv2";
  const struct {
    const char* uri;
    bool user_opened;
    NavigationVerdict verdict;
  } cases[] = {
      {"file:///opt/yawpa.lv2/index.html", false, NAVIGATION_LOAD},
      {"file:///opt/yawpa.lv2/index.html#news", false, NAVIGATION_LOAD},
      {"file:///opt/yawpa.lv2/index.html?x=/../../etc", false, NAVIGATION_LOAD},
      {"file://localhost/opt/yawpa.lv2/page.css", false, NAVIGATION_LOAD},
      {"file:///opt/yawpa.lv2/sub/./pic.png", false, NAVIGATION_LOAD},
      {"file:///opt/yawpa.lv2/%69ndex.html", false, NAVIGATION_LOAD},
      {"file:///opt/yawpa.lv2/../yawpa.lv2/index.html", false, NAVIGATION_LOAD},
      {"file:///opt/yawpa.lv2", false, NAVIGATION_REFUSE},  // the folder itself
      {"file:///opt/yawpa.lv2/", false, NAVIGATION_REFUSE},
      {"file:///opt/yawpa.lv2x/index.html", false, NAVIGATION_REFUSE},
      {"file:///opt/yawpa.lv2/../secret", false, NAVIGATION_REFUSE},
      {"file:///opt/yawpa.lv2/%2e%2e/secret", false, NAVIGATION_REFUSE},
      {"file:///opt/yawpa.lv2/a%2f..%2f..%2fsecret", false, NAVIGATION_REFUSE},
      {"file:///opt/yawpa.lv2/a%00b", false, NAVIGATION_REFUSE},
      {"file:///opt/yawpa.lv2/%zz", false, NAVIGATION_REFUSE},
      {"file://server/opt/yawpa.lv2/index.html", false, NAVIGATION_REFUSE},
      {"file:///etc/passwd", true, NAVIGATION_REFUSE},
      {"https://example.com/news", true, NAVIGATION_OPEN_EXTERNALLY},
      {"HTTP://example.com/", true, NAVIGATION_OPEN_EXTERNALLY},
      {"https://example.com/news", false, NAVIGATION_REFUSE},
      {"javascript:alert(1)", true, NAVIGATION_REFUSE},
      {"data:text/html,<p>", true, NAVIGATION_REFUSE},
      {"about:blank", true, NAVIGATION_REFUSE},
      {"ftp://example.com/", true, NAVIGATION_REFUSE},
      {"httpx://example.com/", true, NAVIGATION_REFUSE},
      {"/opt/yawpa.lv2/index.html", false, NAVIGATION_REFUSE},
      {"", true, NAVIGATION_REFUSE},
      {"file:///opt/yawpa.lv2/\xff", false, NAVIGATION_REFUSE},
  };
  for (const auto& c : cases) EXPECT_EQ(navigation_verdict(c.uri, folder, c.user_opened), c.verdict) << c.uri;
  EXPECT_EQ(navigation_verdict(nullptr, folder, true), NAVIGATION_REFUSE);
  // A page at the root of the file system has every file in its folder, but not the folder.
  EXPECT_EQ(navigation_verdict("file:///index.html", "/", false), NAVIGATION_LOAD);
  EXPECT_EQ(navigation_verdict("file:///", "/", false), NAVIGATION_REFUSE);
}

// The page's keys as the keysyms an X host binds: unshifted letters, the keypad told from the
// arrows and the right-hand modifiers from the left by their codes, nothing for a key that
// has no keysym.
TEST(HostKeys, VirtualKeysBecomeTheKeysymsAHostBinds) {
  const struct {
    uint8_t vk;
    const char* code;
    uint32_t keysym;
  } cases[] = {
      {0x20, "Space", XK_space},       {0x41, "KeyA", XK_a},           {0x5A, "KeyZ", XK_z},
      {0x30, "Digit0", XK_0},          {0x39, "Digit9", XK_9},         {0x60, "Numpad0", XK_KP_0},
      {0x69, "Numpad9", XK_KP_9},      {0x70, "F1", XK_F1},            {0x87, "F24", XK_F24},
      {0x26, "ArrowUp", XK_Up},        {0x26, "Numpad8", XK_KP_Up},    {0x0D, "Enter", XK_Return},
      {0x0D, "NumpadEnter", XK_KP_Enter}, {0x2E, "Delete", XK_Delete}, {0x2E, "NumpadDecimal", XK_KP_Delete},
      {0x10, "ShiftLeft", XK_Shift_L}, {0x10, "ShiftRight", XK_Shift_R}, {0x12, "AltRight", XK_Alt_R},
      {0x26, "ArrowRight", XK_Up},     // "Right" names the right-hand modifiers only
      {0xBD, "Minus", XK_minus},       {0x1B, "Escape", XK_Escape},
      {0x07, "Undefined", 0},          {0xFE, "OEMClear", 0},          {0x88, "F25", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.keysym, host_keysym(c.vk, c.code)) << c.code;
  EXPECT_EQ(XK_space, host_keysym(0x20, nullptr));
  EXPECT_EQ(unsigned(ShiftMask | Mod1Mask), host_key_state(1 | 4));
  EXPECT_EQ(unsigned(ControlMask | Mod4Mask), host_key_state(2 | 8));
}

}  // namespace

// The editor process as the plug-in sees it, on a private X server: a plain X11 window of the
// test's own connection as the host's window, the process started with one end of a socket
// pair, and the lines that cross it. The echo page (echo/index.html) sends back what it gets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor_process/tests/editor_process.h"
#include "editor_process/tests/x_session.h"

namespace {

const std::string ECHO_PAGE = YAWPA_ECHO_PAGE;
const std::string REAL_PAGE = YAWPA_REAL_PAGE;  // empty when the page is not built here

struct OpenEditor {
  EditorProcess process;
  Window parent = 0;
  unsigned long xid = 0;
};

// The echo page, width by height, in a new host window; returns once the page has loaded.
void open_echo(OpenEditor* editor, int width, int height, const std::vector<std::string>& env = {}) {
  editor->parent = x_make_parent(900, 800);
  ASSERT_TRUE(editor_start_page(&editor->process, ECHO_PAGE, editor->parent, width, height, env));
  editor->xid = editor_wait_ready(&editor->process);
  ASSERT_NE(editor->xid, 0u);
  ASSERT_TRUE(editor_wait_for(&editor->process,
                              "p loaded " + std::to_string(width) + " " + std::to_string(height)));
}

// After the process ended: nothing of it, WebKit's processes included, is left.
void expect_nothing_left() { EXPECT_TRUE(editor_lingering_children().empty()); }

// Polls until window has the size, or the wait is over.
bool size_becomes(Window window, int width, int height) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(EDITOR_WAIT_S));
  int w = 0, h = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (x_size(window, &w, &h) && w == width && h == height) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(EditorProcess, EmbedsIntoTheHostWindowAtItsSizeAndSaysSoOnce) {
  OpenEditor editor;
  open_echo(&editor, 400, 300);
  EXPECT_TRUE(x_is_descendant(editor.xid, editor.parent));
  int width = 0, height = 0;
  ASSERT_TRUE(x_size(editor.xid, &width, &height));
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 300);
  // The page asked for "size" only now: an "r" or anything else before it would be a fault.
  ASSERT_TRUE(editor_send(&editor.process, "p cmd:size"));
  std::string line;
  ASSERT_TRUE(editor_next_line(&editor.process, &line));
  EXPECT_EQ(line, "p size 400 300");
  ASSERT_TRUE(editor_send(&editor.process, "q"));
  ASSERT_TRUE(editor_wait_exit(&editor.process));
  EXPECT_TRUE(WIFEXITED(editor.process.status) && WEXITSTATUS(editor.process.status) == 0);
  expect_nothing_left();
}

TEST(EditorProcess, WithoutParentOpensATopLevelWindowOfItsOwn) {
  EditorProcess process;
  ASSERT_TRUE(editor_start_page(&process, ECHO_PAGE, 0, 320, 240));
  const unsigned long xid = editor_wait_ready(&process);
  ASSERT_NE(xid, 0u);
  EXPECT_EQ(x_parent(xid), DefaultRootWindow(x_display()));  // no window manager here
  int width = 0, height = 0;
  ASSERT_TRUE(x_size(xid, &width, &height));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 240);
  ASSERT_TRUE(editor_wait_for(&process, "p loaded 320 240"));
}

TEST(EditorProcess, TextsCrossToThePageAndBackExactly) {
  OpenEditor editor;
  open_echo(&editor, 300, 200);
  const std::string texts[] = {
      "s 00000005 42c80000",
      "m {\"news\":[\"quoted \\\"text\\\"\",'single']}",
      "back\\slash \\n \\\\ \\0 \\u0041",
      "new\nline\r\nand\ttab",
      "</script><script>window.broken = 1</script>",
      "${template} `tick` '); alert(1); ('",
      "caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80 \xe2\x80\xa8 end",  // é, two CJK, an emoji, U+2028
      "",
      "m " + std::string(4 << 20, 'n') + "\\end",  // longer than any socket buffer, both ways
  };
  for (const std::string& text : texts) {
    ASSERT_TRUE(editor_send(&editor.process, "p " + text));
    std::string line;
    ASSERT_TRUE(editor_next_line(&editor.process, &line));
    EXPECT_EQ(line, "p " + text) << text.substr(0, 60);
  }
}

TEST(EditorProcess, TextsWithoutAUtf8StringFormAreDroppedAndNulEndsAText) {
  OpenEditor editor;
  open_echo(&editor, 300, 200);
  const struct {
    std::string sent;
    std::vector<std::string> expected;  // what comes back before the next echo of "marker"
  } cases[] = {
      {std::string("p ab\0cd", 7), {"p ab"}},   // to the page
      {"p \xff\xfe not UTF-8", {}},              // to the page: dropped
      {"p \xc3", {}},                            // a cut sequence
      {"p cmd:nul", {"p ab", "p ef"}},           // from the page, by the shim and by the handler
      {"p cmd:objects", {"p after"}},            // objects, null, a lone surrogate: nothing
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(editor_send(&editor.process, c.sent));
    ASSERT_TRUE(editor_send(&editor.process, "p marker"));
    std::vector<std::string> got;
    std::string line;
    while (editor_next_line(&editor.process, &line) && line != "p marker") got.push_back(line);
    EXPECT_EQ(got, c.expected) << c.sent;
  }
}

TEST(EditorProcess, ResizeReachesWindowAndPageAndSizesOutOfRangeAreIgnored) {
  OpenEditor editor;
  open_echo(&editor, 300, 200);
  for (const char* ignored : {"z 0 400", "z 400 0", "z 16385 400", "z 400 16385", "z 500", "z 500 400 1", "z -5 400",
                              "z 0500 400", "z 500  400"})
    ASSERT_TRUE(editor_send(&editor.process, ignored));
  ASSERT_TRUE(editor_send(&editor.process, "z 500 400"));
  std::string line;
  do {
    ASSERT_TRUE(editor_next_line(&editor.process, &line));
  } while (line.compare(0, 7, "p size ") != 0);
  EXPECT_EQ(line, "p size 500 400");
  EXPECT_TRUE(size_becomes(editor.xid, 500, 400));
  // And smaller again: the page follows both ways.
  ASSERT_TRUE(editor_send(&editor.process, "z 250 150"));
  EXPECT_TRUE(editor_wait_for(&editor.process, "p size 250 150"));
  EXPECT_TRUE(size_becomes(editor.xid, 250, 150));
}

// Asks the page for its size until it reports want ("p size W H"), or the wait is over: the
// zoom reaches the page's layout after the line that set it.
bool page_size_becomes(EditorProcess* process, const std::string& want) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(EDITOR_WAIT_S));
  std::string line;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!editor_send(process, "p cmd:size")) return false;
    do {
      if (!editor_next_line(process, &line)) return false;
    } while (line.compare(0, 7, "p size ") != 0);
    if (line == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ADD_FAILURE() << "last " << line;
  return false;
}

// The scale zooms the page: the window keeps the host's device pixels, and the page lays out
// in CSS pixels of scale device pixels each, through later resizes too. The scale comes as
// the plug-in sends it, right after "r", while the page loads.
TEST(EditorProcess, TheScaleZoomsThePageAndLeavesTheWindowInDevicePixels) {
  OpenEditor editor;
  editor.parent = x_make_parent(900, 800);
  ASSERT_TRUE(editor_start_page(&editor.process, ECHO_PAGE, editor.parent, 800, 600));
  editor.xid = editor_wait_ready(&editor.process);
  ASSERT_NE(editor.xid, 0u);
  ASSERT_TRUE(editor_send(&editor.process, "x 2000"));
  std::string line;
  do {
    ASSERT_TRUE(editor_next_line(&editor.process, &line));
  } while (line.compare(0, 9, "p loaded ") != 0);
  EXPECT_TRUE(page_size_becomes(&editor.process, "p size 400 300"));
  EXPECT_TRUE(size_becomes(editor.xid, 800, 600));
  ASSERT_TRUE(editor_send(&editor.process, "z 1400 1354"));
  EXPECT_TRUE(size_becomes(editor.xid, 1400, 1354));
  EXPECT_TRUE(page_size_becomes(&editor.process, "p size 700 677"));
  ASSERT_TRUE(editor_send(&editor.process, "x 1500"));
  EXPECT_TRUE(page_size_becomes(&editor.process, "p size 933 902"));  // 1354 / 1.5 = 902.67, rounded down
  ASSERT_TRUE(editor_send(&editor.process, "x 1000"));
  EXPECT_TRUE(page_size_becomes(&editor.process, "p size 1400 1354"));
}

TEST(EditorProcess, APlugInThatStopsReadingDoesNotStopTheWindowAndLosesNothing) {
  OpenEditor editor;
  open_echo(&editor, 300, 200);
  ASSERT_TRUE(editor_send(&editor.process, "p cmd:flood"));
  // 13 MB for the socket while the test does not read: the process must go on all the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const char resize[] = "z 333 222\n";
  ASSERT_EQ(send(editor.process.fd, resize, sizeof resize - 1, MSG_NOSIGNAL), ssize_t(sizeof resize - 1));
  EXPECT_TRUE(size_becomes(editor.xid, 333, 222));
  const std::string filler(65536 - 8, 'x');
  for (int i = 0; i < 200; ++i) {
    char number[16];
    snprintf(number, sizeof number, "%08d", i);
    std::string line;
    do {
      ASSERT_TRUE(editor_next_line(&editor.process, &line));
    } while (line.compare(0, 7, "p size ") == 0);
    ASSERT_EQ(line, "p " + std::string(number) + filler) << i;
  }
  EXPECT_TRUE(editor_wait_for(&editor.process, "p flood done"));
}

// A home of the user's browser that writes down what it was asked to open.
struct RecordingBrowser {
  std::string folder, record;
  std::vector<std::string> env;

  RecordingBrowser() {
    char pattern[] = "/tmp/yawpa-editor-browser-XXXXXX";
    folder = mkdtemp(pattern);
    record = folder + "/opened";
    const std::string script = folder + "/browser.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record << "'\n";
    chmod(script.c_str(), 0755);
    mkdir((folder + "/data").c_str(), 0755);
    mkdir((folder + "/data/applications").c_str(), 0755);
    mkdir((folder + "/config").c_str(), 0755);
    std::ofstream(folder + "/data/applications/recording-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recording browser\nExec=" << script
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(folder + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=recording-browser.desktop\n"
           "x-scheme-handler/https=recording-browser.desktop\n";
    // The user's own choice wins over the system's; the system's folders stay, as WebKit
    // needs their MIME types to show the page at all.
    env = {"XDG_DATA_HOME=" + folder + "/data", "XDG_CONFIG_HOME=" + folder + "/config"};
  }
  ~RecordingBrowser() { std::system(("rm -rf '" + folder + "'").c_str()); }

  std::string opened() const {
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Waits until the record holds want, or the wait is over.
  bool opened_becomes(const std::string& want) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(EDITOR_WAIT_S));
    while (std::chrono::steady_clock::now() < deadline && opened() != want)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return opened() == want;
  }
};

void click_at(int x, int y) {
  const std::string command = "xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(EditorProcess, WebAddressesTheUserOpensGoToTheBrowserAndNothingLeavesThePage) {
  RecordingBrowser browser;
  OpenEditor editor;
  open_echo(&editor, 400, 300, browser.env);
  // A script on its own reaches neither the view nor the browser.
  ASSERT_TRUE(editor_send(&editor.process, "p cmd:navigate"));
  std::string line;
  ASSERT_TRUE(editor_next_line(&editor.process, &line));
  EXPECT_EQ(line, "p still here");
  // The user's clicks do reach the browser: a link in the page, and one for a new window.
  click_at(100, 150);
  EXPECT_TRUE(browser.opened_becomes("https://example.invalid/same\n"));
  click_at(300, 150);
  EXPECT_TRUE(browser.opened_becomes("https://example.invalid/same\nhttp://example.invalid/blank\n"));
  // The page is still the one that loaded first: it answers, and it did not load again.
  ASSERT_TRUE(editor_send(&editor.process, "p ping"));
  ASSERT_TRUE(editor_next_line(&editor.process, &line));
  EXPECT_EQ(line, "p ping");
}

TEST(EditorProcess, EndsOnQuitAndOnEndOfFile) {
  for (bool quit : {true, false}) {
    OpenEditor editor;
    open_echo(&editor, 300, 200);
    if (quit) ASSERT_TRUE(editor_send(&editor.process, "q"));
    else editor_close_socket(&editor.process);
    ASSERT_TRUE(editor_wait_exit(&editor.process)) << quit;
    EXPECT_TRUE(WIFEXITED(editor.process.status) && WEXITSTATUS(editor.process.status) == 0) << quit;
    expect_nothing_left();
  }
}

TEST(EditorProcess, EndsWhenTheHostDestroysItsWindow) {
  OpenEditor editor;
  open_echo(&editor, 300, 200);
  XDestroyWindow(x_display(), editor.parent);
  XSync(x_display(), False);
  ASSERT_TRUE(editor_wait_exit(&editor.process));
  EXPECT_TRUE(WIFEXITED(editor.process.status)) << "ended by a signal";
  std::string line;
  EXPECT_FALSE(editor_next_line(&editor.process, &line)) << line;
  EXPECT_TRUE(editor.process.eof);
  expect_nothing_left();
}

TEST(EditorProcess, AHostWindowThatDoesNotExistGetsNoEditor) {
  const Window gone = x_make_parent(100, 100);
  XDestroyWindow(x_display(), gone);
  XSync(x_display(), False);
  EditorProcess process;
  ASSERT_TRUE(editor_start_page(&process, ECHO_PAGE, gone, 300, 200));
  std::string line;
  EXPECT_FALSE(editor_next_line(&process, &line)) << line;
  ASSERT_TRUE(editor_wait_exit(&process));
  EXPECT_TRUE(WIFEXITED(process.status) && WEXITSTATUS(process.status) != 0);
  expect_nothing_left();
}

TEST(EditorProcess, RefusesCommandLinesThePlugInWouldNeverWrite) {
  const std::string page = ECHO_PAGE;
  // A page that exists but whose path is no UTF-8.
  const std::string not_utf8 = "/tmp/yawpa-editor-\xff-" + std::to_string(getpid()) + ".html";
  std::ofstream(not_utf8) << "<p>";
  const std::vector<std::string> valid = {"--socket", "FD", "--parent", "0", "--page", page, "--size", "300", "200"};
  // Each case replaces, removes or adds words of the valid line.
  auto with = [&](size_t index, const std::string& word) {
    std::vector<std::string> args = valid;
    args[index] = word;
    return args;
  };
  auto without = [&](size_t index, size_t count) {
    std::vector<std::string> args = valid;
    args.erase(args.begin() + long(index), args.begin() + long(index + count));
    return args;
  };
  auto plus = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = valid;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const std::vector<std::vector<std::string>> cases = {
      {},
      without(0, 2), without(2, 2), without(4, 2), without(6, 3), without(8, 1),
      plus({"--socket", "FD"}), plus({"--display", ":0"}), plus({"extra"}), plus({"--size"}),
      with(1, "-1"), with(1, "3x"), with(1, ""), with(1, "03"), with(1, "2147483648"),
      with(1, "99"),  // no such descriptor
      with(3, "-5"), with(3, "0x10"), with(3, "536870912"), with(3, "99999999999999999999"), with(3, " 1"),
      with(5, "index.html"), with(5, ""), with(5, "/nonexistent/index.html"), with(5, "/tmp"),
      with(5, not_utf8),
      with(7, "0"), with(8, "0"), with(7, "16385"), with(8, "16385"), with(7, "+300"), with(8, "2e2"),
      with(0, "--sockets"), with(0, "-socket"),
  };
  for (const auto& args : cases) {
    EditorProcess process;
    ASSERT_TRUE(editor_start(&process, args));
    ASSERT_TRUE(editor_wait_exit(&process));
    std::string shown;
    for (const std::string& arg : args) shown += "[" + arg + "] ";
    EXPECT_TRUE(WIFEXITED(process.status) && WEXITSTATUS(process.status) == 2) << shown;
    std::string line;
    EXPECT_FALSE(editor_next_line(&process, &line, 1.0)) << shown;
  }
  // The valid line itself starts, so that every refusal above is for its own word.
  unlink(not_utf8.c_str());
  EditorProcess process;
  ASSERT_TRUE(editor_start(&process, valid));
  EXPECT_NE(editor_wait_ready(&process), 0u);
  ASSERT_TRUE(editor_send(&process, "q"));
  EXPECT_TRUE(editor_wait_exit(&process));
}

TEST(EditorProcess, TheRealPageAsksForEveryValueAndShowsItself) {
  if (REAL_PAGE.empty()) GTEST_SKIP() << "the editor page is not built in this tree";
  OpenEditor editor;
  editor.parent = x_make_parent(700, 677);
  ASSERT_TRUE(editor_start_page(&editor.process, REAL_PAGE, editor.parent, 700, 677));
  editor.xid = editor_wait_ready(&editor.process);
  ASSERT_NE(editor.xid, 0u);
  ASSERT_TRUE(editor_wait_for(&editor.process, "p g"));
  // The host's window was one colour (black) before; the page paints into it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(int(EDITOR_WAIT_S));
  bool varied = false;
  while (!varied && std::chrono::steady_clock::now() < deadline) {
    varied = x_picture_varied(editor.parent);
    if (!varied) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(varied);
}

}  // namespace

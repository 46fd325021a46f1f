// The tests' X server and X calls (see x_session.h). Xvfb picks a free display itself and
// writes its number to a descriptor, so parallel test programs never collide.
// GoogleTest before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "editor_process/tests/x_session.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

pid_t server = 0;
Display* display = nullptr;
std::string runtime_folder;

// Starts Xvfb and reads the display number it chose; empty on failure.
std::string start_server() {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return "";
  const std::string fd_text = std::to_string(pipe_fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd_text.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x1024x24",
                        nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  std::string number;
  if (spawned == 0) {
    char c;
    pollfd poller = {pipe_fds[0], POLLIN, 0};
    while (poll(&poller, 1, 20000) == 1 && read(pipe_fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  } else {
    server = 0;
  }
  close(pipe_fds[0]);
  return number.empty() ? "" : ":" + number;
}

class XServerEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // WebKit's processes outlive a killed editor process for a moment: as their subreaper
    // the tests see them, wait for them, and find any that stay.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // WebKit leaves a note per sandboxed web process in the user's runtime folder (on a
    // desktop a memory file system emptied at log-out; without one, ~/.cache): the tests
    // give the editors a runtime folder of their own and remove it.
    char pattern[] = "/tmp/yawpa-editor-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    runtime_folder = pattern;
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    const std::string name = start_server();
    ASSERT_FALSE(name.empty()) << "Xvfb did not start";
    setenv("DISPLAY", name.c_str(), 1);
    display = XOpenDisplay(name.c_str());
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
    if (!runtime_folder.empty()) std::system(("rm -rf '" + runtime_folder + "'").c_str());
  }
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new XServerEnvironment);

}  // namespace

Display* x_display() { return display; }

pid_t x_server_pid() { return server; }

Window x_make_parent(int width, int height) {
  XSetWindowAttributes attributes = {};
  attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
  const Window window = XCreateWindow(display, DefaultRootWindow(display), 0, 0, unsigned(width), unsigned(height), 0,
                                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attributes);
  XMapWindow(display, window);
  XSync(display, False);
  return window;
}

namespace {

int ignore_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

Window x_parent(Window window) {
  auto previous = XSetErrorHandler(ignore_errors);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  const Status status = XQueryTree(display, window, &root, &parent, &children, &count);
  if (children) XFree(children);
  XSync(display, False);
  XSetErrorHandler(previous);
  return status ? parent : 0;
}

bool x_is_descendant(Window window, Window ancestor) {
  for (Window w = x_parent(window); w != 0; w = x_parent(w))
    if (w == ancestor) return true;
  return false;
}

bool x_size(Window window, int* width, int* height) {
  auto previous = XSetErrorHandler(ignore_errors);
  XWindowAttributes attributes;
  const Status status = XGetWindowAttributes(display, window, &attributes);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!status) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool x_picture_varied(Window window) {
  int width = 0, height = 0;
  if (!x_size(window, &width, &height)) return false;
  XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const unsigned long first = XGetPixel(image, 0, 0);
  bool varied = false;
  for (int y = 0; y < height && !varied; ++y)
    for (int x = 0; x < width && !varied; ++x) varied = XGetPixel(image, x, y) != first;
  XDestroyImage(image);
  return varied;
}

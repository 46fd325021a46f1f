// yawpa-render: the Yawpa engine over a sound file, for processing without a plug-in host and
// for the demo. Messages go to stderr, one line each, prefixed with the program's name.
#include <cstdio>

#include "render/render_options.h"
#include "render/render_run.h"

namespace {

enum ExitCode { EXIT_OK = 0, EXIT_FILE_ERROR = 1, EXIT_USAGE = 2 };

// Errors quote file names and arguments as given; a control character in one (a newline in a
// file name) must not break the message into several lines or drive the terminal.
void print_error(char* message) {
  for (char* c = message; *c; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) *c = '?';
  }
  std::fprintf(stderr, "yawpa-render: %s\n", message);
}

}  // namespace

int main(int argc, char** argv) {
  char error[RENDER_ERROR_SIZE];
  RenderOptions options;
  if (render_parse_args(argc, argv, &options, error, sizeof error) != 0) {
    print_error(error);
    return EXIT_USAGE;
  }
  if (options.help) {
    render_print_usage("yawpa-render");
    return EXIT_OK;
  }
  render_print_warnings(&options);
  if (render_run(&options, error, sizeof error) != 0) {
    print_error(error);
    return EXIT_FILE_ERROR;
  }
  return EXIT_OK;
}

// What the editor process reads from outside: its command line (the input cut into words at
// NULs), the plug-in's command lines and the page's navigation addresses. Nothing may crash,
// and what is accepted must hold what the readers promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor_process/command_line.h"
#include "editor_process/helper_command.h"
#include "editor_process/navigation_policy.h"

namespace {

void check_command(const std::string& line) {
  const HelperCommand command = helper_command_parse(line.data(), line.size());
  if (command.kind == HELPER_COMMAND_SIZE &&
      (command.width < 1 || command.width > EDITOR_MAX_SIDE || command.height < 1 || command.height > EDITOR_MAX_SIDE))
    abort();
  if (command.kind == HELPER_COMMAND_POST && (command.text != line.data() + 2 || command.length != line.size() - 2))
    abort();
  // The zoom the view is given stays within what the plug-in may send.
  if (command.kind == HELPER_COMMAND_SCALE && !(command.scale >= 0.5 && command.scale <= 4.0)) abort();
}

void check_options(const std::string& input) {
  std::vector<std::string> words = {"yawpa-editor"};
  size_t start = 0;
  for (size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '\0') {
      words.push_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  HelperOptions options = {};
  if (!helper_options_parse(&options, int(argv.size()), argv.data())) return;
  if (options.socket_fd < 0 || options.parent_xid > EDITOR_XID_MAX || options.page_path == nullptr ||
      options.page_path[0] != '/' || options.width < 1 || options.width > EDITOR_MAX_SIDE || options.height < 1 ||
      options.height > EDITOR_MAX_SIDE)
    abort();
}

void check_address(const std::string& uri) {
  const NavigationVerdict verdict = navigation_verdict(uri.c_str(), "/opt/yawpa.lv2", true);
  // Loading is only ever for local files; the browser only ever gets web addresses.
  if (verdict == NAVIGATION_LOAD && strncasecmp(uri.c_str(), "file:", 5) != 0) abort();
  if (verdict == NAVIGATION_OPEN_EXTERNALLY && strncasecmp(uri.c_str(), "http", 4) != 0) abort();
  if (navigation_verdict(uri.c_str(), "/opt/yawpa.lv2", false) == NAVIGATION_OPEN_EXTERNALLY) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  check_command(input);
  check_options(input);
  check_address(input.substr(0, strnlen(input.c_str(), input.size())));
  return 0;
}

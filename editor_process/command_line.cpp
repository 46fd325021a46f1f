// Strict reading of the editor process's command line (see command_line.h).
#include "editor_process/command_line.h"

#include <climits>
#include <cstring>

#include <glib.h>

#include "editor/editor.h"
#include "editor_process/decimal_text.h"

namespace {

bool read_number(const char* text, uint64_t min, uint64_t max, uint64_t* value) {
  return decimal_text_read(text, strlen(text), max, value) && *value >= min;
}

bool read_socket(HelperOptions* options, const char* const* values) {
  uint64_t fd = 0;
  if (!read_number(values[0], 0, INT_MAX, &fd)) return false;
  options->socket_fd = int(fd);
  return true;
}

bool read_parent(HelperOptions* options, const char* const* values) {
  uint64_t xid = 0;
  if (!read_number(values[0], 0, EDITOR_XID_MAX, &xid)) return false;
  options->parent_xid = uint32_t(xid);
  return true;
}

bool read_page(HelperOptions* options, const char* const* values) {
  const char* path = values[0];
  if (path[0] != '/' || !g_utf8_validate(path, -1, nullptr)) return false;
  options->page_path = path;
  return true;
}

bool read_size(HelperOptions* options, const char* const* values) {
  uint64_t width = 0, height = 0;
  if (!read_number(values[0], 1, EDITOR_MAX_SIDE, &width) || !read_number(values[1], 1, EDITOR_MAX_SIDE, &height))
    return false;
  options->width = int32_t(width);
  options->height = int32_t(height);
  return true;
}

struct OptionRule {
  const char* name;
  int value_count;
  bool (*read)(HelperOptions* options, const char* const* values);
};

constexpr OptionRule OPTION_RULES[] = {
    {"--socket", 1, read_socket},
    {"--parent", 1, read_parent},
    {"--page", 1, read_page},
    {"--size", 2, read_size},
};
constexpr int OPTION_COUNT = int(sizeof OPTION_RULES / sizeof OPTION_RULES[0]);

int rule_index(const char* name) {
  for (int i = 0; i < OPTION_COUNT; ++i)
    if (strcmp(OPTION_RULES[i].name, name) == 0) return i;
  return -1;
}

}  // namespace

bool helper_options_parse(HelperOptions* options, int argc, const char* const* argv) {
  bool seen[OPTION_COUNT] = {};
  int i = 1;
  while (i < argc) {
    const int rule = rule_index(argv[i]);
    if (rule < 0 || seen[rule] || argc - i - 1 < OPTION_RULES[rule].value_count) return false;
    if (!OPTION_RULES[rule].read(options, argv + i + 1)) return false;
    seen[rule] = true;
    i += 1 + OPTION_RULES[rule].value_count;
  }
  for (bool found : seen)
    if (!found) return false;
  return true;
}

// Reading the plug-in's commands (see helper_command.h).
#include "editor_process/helper_command.h"

#include <cstring>

#include "editor/editor.h"
#include "editor/linux/helper_line.h"
#include "editor_process/decimal_text.h"

namespace {

HelperCommand none() { return HelperCommand{HELPER_COMMAND_NONE, nullptr, 0, 0, 0, 0}; }

// "W H" with both sides in range.
HelperCommand read_size(const char* args, size_t length) {
  const char* space = static_cast<const char*>(memchr(args, ' ', length));
  if (space == nullptr) return none();
  const size_t width_length = size_t(space - args);
  uint64_t width = 0, height = 0;
  if (!decimal_text_read(args, width_length, EDITOR_MAX_SIDE, &width) ||
      !decimal_text_read(space + 1, length - width_length - 1, EDITOR_MAX_SIDE, &height) || width == 0 ||
      height == 0)
    return none();
  return HelperCommand{HELPER_COMMAND_SIZE, nullptr, 0, int32_t(width), int32_t(height), 0};
}

// "MILLE" within the scales a line may carry.
HelperCommand read_scale(const char* args, size_t length) {
  uint64_t mille = 0;
  if (!decimal_text_read(args, length, HELPER_SCALE_MAX_MILLE, &mille) || mille < HELPER_SCALE_MIN_MILLE) return none();
  return HelperCommand{HELPER_COMMAND_SCALE, nullptr, 0, 0, 0, double(mille) / 1000.0};
}

}  // namespace

HelperCommand helper_command_parse(const char* line, size_t length) {
  if (length == 1 && line[0] == 'q') return HelperCommand{HELPER_COMMAND_QUIT, nullptr, 0, 0, 0, 0};
  if (length < 2 || line[1] != ' ') return none();
  switch (line[0]) {
    case 'p': return HelperCommand{HELPER_COMMAND_POST, line + 2, length - 2, 0, 0, 0};
    case 'z': return read_size(line + 2, length - 2);
    case 'x': return read_scale(line + 2, length - 2);
    default: return none();
  }
}

// Fuzz target: the module path as the system reports it, UTF-16 units of any kind, read
// through the module's path reader (with its doubling buffer) into the UTF-8 folders the
// editor loads from. Held to what the editor relies on:
// - a refusal happens exactly when the units hold a lone surrogate;
// - an accepted path is valid UTF-8 of exactly the same characters: converted back with the
//   strict UTF-8 reader of the string fields it gives the same units;
// - splitting it into the module and resources folders never reads or writes out of bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vst3/module.h"
#include "vst3/text.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

struct Units {
  std::vector<char16_t> text;
};

// GetModuleFileNameW's contract: what fits, cut and terminated, and the size when cut.
uint32_t reader(void* context, char16_t* buffer, uint32_t size) {
  const Units* u = static_cast<const Units*>(context);
  const uint32_t length = static_cast<uint32_t>(u->text.size());
  if (length == 0) return 0;
  const uint32_t n = length < size ? length : size - 1;
  memcpy(buffer, u->text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return length < size ? length : size;
}

bool has_lone_surrogate(const std::vector<char16_t>& t) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] >= 0xD800 && t[i] <= 0xDBFF) {
      if (i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
        ++i;
        continue;
      }
      return true;
    }
    if (t[i] >= 0xDC00 && t[i] <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Units u;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;  // the system's name ends at its terminator
    u.text.push_back(c);
  }
  char* path = module_read_path(reader, &u);
  if (u.text.empty()) {
    require(path == nullptr);
    return 0;
  }
  require((path == nullptr) == has_lone_surrogate(u.text));
  if (!path) return 0;
  std::vector<vst3_char16> back(u.text.size() + 1);
  require(vst3_utf16_from_utf8(back.data(), back.size(), path) == static_cast<int>(u.text.size()));
  require(memcmp(back.data(), u.text.data(), u.text.size() * sizeof(char16_t)) == 0);
  char* folder = nullptr;
  char* resources = nullptr;
  if (module_folders_from_path(path, '\\', &folder, &resources) == 0) {
    require(strlen(folder) < strlen(path));
    free(folder);
    free(resources);
  }
  free(path);
  return 0;
}

// Fuzz target: a state block as a user's project file could hand it to a restore. The bytes
// go through the acceptance on restore, and through the two readers on their own, and every
// outcome is held to what callers rely on:
// - a refusal reports EINVAL or ENOMEM and leaves the output values untouched;
// - an accepted block gives 32 numbers, and saving them gives a block that is accepted
//   again with the same bits;
// - a map file that parses writes back to a file of the same size.
// AddressSanitizer and UndefinedBehaviorSanitizer catch reads outside the input (libFuzzer
// hands it over in a buffer of exactly its size) and leaks on every path.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "state/state_block.h"
#include "state/state_map.h"
#include "state/tar.h"

namespace {

constexpr float UNTOUCHED = -12345.0f;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

void check_acceptance(const uint8_t* data, size_t size) {
  float values[32];
  for (float& v : values) v = UNTOUCHED;
  errno = 0;
  if (state_block_accept(data, size, values) != 0) {
    require(errno == EINVAL || errno == ENOMEM);
    for (float v : values) require(v == UNTOUCHED);
    return;
  }
  for (float v : values) require(!std::isnan(v));
  size_t saved_size = 0;
  uint8_t* saved = state_block_save("lv2", 48000.0f, values, &saved_size);
  require(saved != nullptr);
  float again[32];
  require(state_block_accept(saved, saved_size, again) == 0);
  require(std::memcmp(values, again, sizeof values) == 0);
  std::free(saved);
}

void check_map_file(const uint8_t* data, size_t size) {
  state_map* m = state_map_parse(data, size);
  if (!m) return;
  size_t written = 0;
  uint8_t* file = state_map_serialize(m, &written);
  require(size == 0 ? file == nullptr : (file != nullptr && written == size));
  std::free(file);
  state_map_destroy(m);
}

void check_tar(const uint8_t* data, size_t size) {
  state_map* files = tar_parse(data, size);
  state_map_destroy(files);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_acceptance(data, size);
  check_map_file(data, size);
  check_tar(data, size);
  return 0;
}

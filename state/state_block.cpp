// The content of a save and the acceptance of a restore, in one place so that the two plug-in
// formats write the same bytes and refuse the same blocks.
#include "state/state_block.h"

#include <bit>
#include <cerrno>
#include <cstring>

#include "dsp/params.h"
#include "yawpa_settings.h"

// The maps point straight at the floats and integers of the copies, so their in-memory bytes
// must already be the stored little-endian ones.
static_assert(std::endian::native == std::endian::little, "state values are stored as they lie in memory");
static_assert(sizeof(float) == 4, "state values are 4-byte floats");
static_assert(PARAM_INPUT_COUNT == 32, "a state block stores the 32 input parameters");

namespace {

#if defined(_WIN32)
constexpr char PLATFORM[] = "windows";
#else
constexpr char PLATFORM[] = "linux";
#endif

// The four numbers of the build's version string ("1.1.2.1"), read at compile time so that
// the stored version cannot drift from the one hosts are shown.
struct VersionNumbers {
  int32_t n[4];
};

constexpr VersionNumbers parse_version(const char* s) {
  VersionNumbers v = {{0, 0, 0, 0}};
  int part = 0;
  for (; *s; ++s) {
    if (*s == '.') {
      ++part;
    } else {
      v.n[part] = v.n[part] * 10 + (*s - '0');
    }
  }
  return v;
}

constexpr VersionNumbers VERSION = parse_version(YAWPA_VERSION_STRING);

struct InfoEntry {
  const char* key;
  const void* value;
  size_t value_length;
};

int insert_text(state_map* map, const char* key, const void* value, size_t value_length) {
  return state_map_insert(map, key, std::strlen(key), value, value_length);
}

// The value of key when it is exactly one 4-byte float that is not NaN, else false.
bool stored_float(const state_map* parameters, const char* key, float* out) {
  uint64_t length = 0;
  const void* value = state_map_find(parameters, key, std::strlen(key), &length);
  if (!value || length != sizeof(float)) return false;
  float f;
  std::memcpy(&f, value, sizeof f);  // the value may sit at any alignment in the block
  if (f != f) return false;
  *out = f;
  return true;
}

bool id_accepted(const state_map* info) {
  uint64_t length = 0;
  const void* id = state_map_find(info, "id", 2, &length);
  return id && length == sizeof(STATE_PLUGIN_ID) - 1 &&
         std::memcmp(id, STATE_PLUGIN_ID, length) == 0;
}

}  // namespace

int state_block_fill(state_archive* a, state_block_copies* copies, const char* format,
                     float sample_rate, const float values[32]) {
  if (!format) {
    errno = EINVAL;
    return -1;
  }
  std::memcpy(copies->values, values, sizeof copies->values);
  copies->sample_rate = sample_rate;
  for (int i = 0; i < 4; ++i) copies->version[i] = VERSION.n[i];

  const InfoEntry info[] = {
      {"id", STATE_PLUGIN_ID, sizeof(STATE_PLUGIN_ID) - 1},
      {"version_major", &copies->version[0], sizeof(int32_t)},
      {"version_minor", &copies->version[1], sizeof(int32_t)},
      {"version_revision", &copies->version[2], sizeof(int32_t)},
      {"version_build", &copies->version[3], sizeof(int32_t)},
      {"format", format, std::strlen(format)},
      {"platform", PLATFORM, sizeof(PLATFORM) - 1},
      {"sample_rate", &copies->sample_rate, sizeof(float)},
  };
  for (const InfoEntry& e : info) {
    if (insert_text(a->info, e.key, e.value, e.value_length) != 0) return -1;
  }
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    if (insert_text(a->parameters, param_state_keys[i], &copies->values[i], sizeof(float)) != 0)
      return -1;
  }
  return 0;
}

uint8_t* state_block_save(const char* format, float sample_rate, const float values[32],
                          size_t* size) {
  state_archive a;
  if (state_archive_init(&a) != 0) return nullptr;
  state_block_copies copies;
  uint8_t* block = nullptr;
  if (state_block_fill(&a, &copies, format, sample_rate, values) == 0)
    block = state_archive_build(&a, size);
  int error = errno;
  state_archive_free(&a);
  errno = error;
  return block;
}

int state_block_accept(const void* block, size_t size, float values_out[32]) {
  state_archive a;
  if (state_archive_load(&a, block, size) != 0) return -1;
  // Every check passes before the first value is written, so a refused block changes nothing.
  float values[PARAM_INPUT_COUNT];
  bool accepted = id_accepted(a.info);
  for (uint32_t i = 0; accepted && i < PARAM_INPUT_COUNT; ++i)
    accepted = stored_float(a.parameters, param_state_keys[i], &values[i]);
  state_archive_free(&a);
  if (!accepted) {
    errno = EINVAL;
    return -1;
  }
  std::memcpy(values_out, values, sizeof values);
  return 0;
}

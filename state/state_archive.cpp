// Building and loading the two-level state block. The inner archive's file list is a map
// like any other, so its files come out in name order: "info.map", "parameters.map",
// "version", with any extra files falling in among them.
#include "state/state_archive.h"

#include <cerrno>
#include <cstring>

#include "state/state_alloc.h"
#include "state/tar.h"

namespace {

constexpr char VERSION_TEXT[] = "1.0";
constexpr size_t VERSION_BYTES = 3;

struct Name {
  const char* text;
  size_t length;
};

constexpr Name DSP_TAR = {"dsp.tar", 7};
constexpr Name VERSION_FILE = {"version", 7};
constexpr Name INFO_MAP = {"info.map", 8};
constexpr Name PARAMETERS_MAP = {"parameters.map", 14};

bool same_name(const char* key, uint64_t length, Name n) {
  return length == n.length && std::memcmp(key, n.text, length) == 0;
}

const void* find_file(const state_map* files, Name n, uint64_t* length) {
  return state_map_find(files, n.text, n.length, length);
}

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "1.0", then nothing but white space: a line end or padding added by another tool is harmless.
bool version_accepted(const char* text, uint64_t length) {
  if (length < VERSION_BYTES || std::memcmp(text, VERSION_TEXT, VERSION_BYTES) != 0) return false;
  for (uint64_t i = VERSION_BYTES; i < length; ++i) {
    if (!is_white_space(text[i])) return false;
  }
  return true;
}

int32_t insert_visit(const char* key, uint64_t key_length, const void* value,
                     uint64_t value_length, void* context) {
  return state_map_insert(static_cast<state_map*>(context), key, key_length, value, value_length)
             ? ENOMEM
             : 0;
}

// What copy_extra_visit needs: the map it fills and the standard names it leaves out.
struct ExtraCopy {
  state_map* to;
  const Name* skip;
  size_t skip_count;
};

int32_t copy_extra_visit(const char* key, uint64_t key_length, const void* value,
                         uint64_t value_length, void* context) {
  ExtraCopy* c = static_cast<ExtraCopy*>(context);
  for (size_t i = 0; i < c->skip_count; ++i) {
    if (same_name(key, key_length, c->skip[i])) return 0;
  }
  return insert_visit(key, key_length, value, value_length, c->to);
}

// A new map of every file except the standard ones, or null (errno ENOMEM).
state_map* extra_files(const state_map* files, const Name* skip, size_t skip_count) {
  state_map* extra = state_map_create();
  if (!extra) return nullptr;
  ExtraCopy c = {extra, skip, skip_count};
  if (state_map_for_each(files, copy_extra_visit, &c) != 0) {
    state_map_destroy(extra);
    errno = ENOMEM;
    return nullptr;
  }
  return extra;
}

// The inner archive; the serialised maps and the file list are freed before returning.
uint8_t* build_inner(const state_archive* state, size_t* size) {
  size_t info_size = 0, parameters_size = 0;
  uint8_t* info = state_map_serialize(state->info, &info_size);
  uint8_t* parameters = info ? state_map_serialize(state->parameters, &parameters_size) : nullptr;
  state_map* files = parameters ? state_map_create() : nullptr;
  uint8_t* inner = nullptr;
  if (files &&
      state_map_insert(files, VERSION_FILE.text, VERSION_FILE.length, VERSION_TEXT,
                       VERSION_BYTES) == 0 &&
      state_map_insert(files, INFO_MAP.text, INFO_MAP.length, info, info_size) == 0 &&
      state_map_insert(files, PARAMETERS_MAP.text, PARAMETERS_MAP.length, parameters,
                       parameters_size) == 0 &&
      state_map_for_each(state->inner_extra, insert_visit, files) == 0) {
    inner = tar_build(files, size);
  }
  int error = errno;  // each failing step set it; keep it across the frees
  state_free(info);
  state_free(parameters);
  state_map_destroy(files);
  errno = error;
  return inner;
}

// The outer archive around a built inner one.
uint8_t* build_outer(const state_archive* state, const uint8_t* inner, size_t inner_size,
                     size_t* size) {
  state_map* files = state_map_create();
  uint8_t* outer = nullptr;
  if (files && state_map_insert(files, DSP_TAR.text, DSP_TAR.length, inner, inner_size) == 0 &&
      state_map_for_each(state->outer_extra, insert_visit, files) == 0) {
    outer = tar_build(files, size);
  }
  int error = errno;
  state_map_destroy(files);
  errno = error;
  return outer;
}

// Every step of a load but the final clean-up: returns 0 or the errno value of the first
// failure. What it made is in *state and *inner either way, for the caller to keep or free.
int load_files(state_archive* state, const state_map* outer, state_map** inner) {
  static const Name inner_standard[] = {INFO_MAP, PARAMETERS_MAP, VERSION_FILE};
  uint64_t n = 0;
  const void* dsp = find_file(outer, DSP_TAR, &n);
  if (!dsp) return EINVAL;
  if (!(*inner = tar_parse(dsp, n))) return errno;
  const void* version = find_file(*inner, VERSION_FILE, &n);
  if (!version || !version_accepted(static_cast<const char*>(version), n)) return EINVAL;
  const void* info = find_file(*inner, INFO_MAP, &n);
  if (!info) return EINVAL;
  if (!(state->info = state_map_parse(info, n))) return errno;
  const void* parameters = find_file(*inner, PARAMETERS_MAP, &n);
  if (!parameters) return EINVAL;
  if (!(state->parameters = state_map_parse(parameters, n))) return errno;
  if (!(state->inner_extra = extra_files(*inner, inner_standard, 3))) return ENOMEM;
  if (!(state->outer_extra = extra_files(outer, &DSP_TAR, 1))) return ENOMEM;
  state->version = VERSION_TEXT;
  return 0;
}

}  // namespace

int state_archive_init(state_archive* state) {
  state->outer_extra = state_map_create();
  state->info = state->outer_extra ? state_map_create() : nullptr;
  state->parameters = state->info ? state_map_create() : nullptr;
  state->inner_extra = state->parameters ? state_map_create() : nullptr;
  if (state->inner_extra) return 0;
  state_archive_free(state);
  errno = ENOMEM;
  return -1;
}

void state_archive_free(state_archive* state) {
  state_map_destroy(state->outer_extra);
  state_map_destroy(state->info);
  state_map_destroy(state->parameters);
  state_map_destroy(state->inner_extra);
  state->outer_extra = state->info = state->parameters = state->inner_extra = nullptr;
}

uint8_t* state_archive_build(const state_archive* state, size_t* size) {
  size_t inner_size = 0;
  uint8_t* inner = build_inner(state, &inner_size);
  if (!inner) return nullptr;
  uint8_t* outer = build_outer(state, inner, inner_size, size);
  int error = errno;
  state_free(inner);
  errno = error;
  return outer;
}

int state_archive_load(state_archive* state, const void* block, size_t size) {
  *state = {};
  state_map* outer = tar_parse(block, size);
  if (!outer) return -1;
  state_map* inner = nullptr;
  int error = load_files(state, outer, &inner);
  state_map_destroy(inner);
  state_map_destroy(outer);
  if (error == 0) return 0;
  state_archive_free(state);
  state->version = nullptr;
  errno = error;
  return -1;
}

#include "block_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dsp/params.h"
#include "state/state_block.h"
#include "state/tar.h"

std::string f32_bytes(float f) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &f, 4);
  return s;
}

std::string i32_bytes(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

static void append_u32_le(std::string& s, uint32_t v) {
  // Least significant byte first, whatever the host's order: 258 gives 02 01 00 00.
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}

std::string map_file(const Files& records) {
  std::string out;
  for (const auto& [key, value] : records) {
    append_u32_le(out, static_cast<uint32_t>(key.size()));
    append_u32_le(out, static_cast<uint32_t>(value.size()));
    out += key;
    out += value;
  }
  return out;
}

state_map* map_of(const Files& entries) {
  state_map* m = state_map_create();
  for (const auto& [key, value] : entries)
    state_map_insert(m, key.data(), key.size(), value.data(), value.size());
  return m;
}

std::string tar_of(const Files& files) {
  state_map* m = map_of(files);
  size_t size = 0;
  uint8_t* bytes = tar_build(m, &size);
  state_map_destroy(m);
  // A refused build, such as one with a 100-byte name, gives an empty string.
  if (!bytes) return {};
  std::string out(reinterpret_cast<char*>(bytes), size);
  std::free(bytes);
  return out;
}

std::vector<float> default_values() {
  std::vector<float> v;
  for (const ParamRange& r : param_input_ranges) v.push_back(static_cast<float>(r.def));
  return v;
}

Files standard_info(const std::string& format) {
  return {{"id", "korvo-yawpa"},       {"version_major", i32_bytes(1)},
          {"version_minor", i32_bytes(1)}, {"version_revision", i32_bytes(2)},
          {"version_build", i32_bytes(1)}, {"format", format},
          {"platform", "windows"},         {"sample_rate", f32_bytes(48000.0f)}};
}

Files standard_parameters(const std::vector<float>& values) {
  Files p;
  // values is indexed without a check, so it must hold at least PARAM_INPUT_COUNT floats.
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) p.push_back({param_state_keys[i], f32_bytes(values[i])});
  return p;
}

Files standard_inner(const Files& info, const Files& parameters) {
  return {{"version", "1.0"}, {"info.map", map_file(info)}, {"parameters.map", map_file(parameters)}};
}

void set_entry(Files& files, const std::string& name, const std::string& value) {
  for (auto& f : files) {
    // The first match keeps its place in the list, which map_file would show.
    if (f.first == name) {
      f.second = value;
      return;
    }
  }
  files.push_back({name, value});
}

void remove_entry(Files& files, const std::string& name) {
  files.erase(std::remove_if(files.begin(), files.end(), [&](const auto& f) { return f.first == name; }),
              files.end());
}

std::string block_of(const Files& inner, const Files& outer_extra) {
  Files outer = outer_extra;
  // Among distinct names the position here has no effect, since tar_of writes in key order.
  outer.insert(outer.begin(), {"dsp.tar", tar_of(inner)});
  return tar_of(outer);
}

std::vector<uint8_t> paired_set_block(const char* format, float position) {
  std::vector<float> values = default_values();
  values[PARAM_POSITION] = position;
  values[PARAM_LFO_BIAS] = position - 50;
  size_t size = 0;
  uint8_t* b = state_block_save(format, 48000, values.data(), &size);
  std::vector<uint8_t> out(b, b + size);
  free(b);
  return out;
}

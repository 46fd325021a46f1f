// Malformed .vstpreset files made from a good one, each with the refusal the reader must
// give: the cases a damaged download, another plug-in's file or a crafted file present.
// Shared by the reader's own tests and the VST3 host test, which also checks that the
// processor stays as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "presets/vstpreset.h"

struct MalformedPreset {
  std::string what;
  std::vector<uint8_t> bytes;
  VstPresetResult expected;
};

namespace malformed_detail {
inline void put64(std::vector<uint8_t>* b, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint64_t get64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}
}  // namespace malformed_detail

// good: a file as vstpreset_write makes it, with "Comp" as its first list entry.
inline std::vector<MalformedPreset> malformed_presets(const std::vector<uint8_t>& good) {
  using namespace malformed_detail;
  const size_t list = static_cast<size_t>(get64(good, 40));
  const size_t first = list + 8;  // the first entry: id, offset, size
  std::vector<MalformedPreset> cases;
  auto add = [&](const std::string& what, VstPresetResult expected, auto change) {
    std::vector<uint8_t> b = good;
    change(&b);
    cases.push_back({what, b, expected});
  };
  add("empty", VSTPRESET_TRUNCATED, [](std::vector<uint8_t>* b) { b->clear(); });
  add("header cut short", VSTPRESET_TRUNCATED, [](std::vector<uint8_t>* b) { b->resize(47); });
  add("bad magic", VSTPRESET_BAD_MAGIC, [](std::vector<uint8_t>* b) { (*b)[3] = '4'; });
  add("version 2", VSTPRESET_BAD_VERSION, [](std::vector<uint8_t>* b) { (*b)[4] = 2; });
  add("version 0", VSTPRESET_BAD_VERSION, [](std::vector<uint8_t>* b) { (*b)[4] = 0; });
  add("another plug-in's class id", VSTPRESET_OTHER_PLUGIN, [](std::vector<uint8_t>* b) { (*b)[8 + 31] ^= 1; });
  add("class id not hexadecimal", VSTPRESET_BAD_CLASS_ID, [](std::vector<uint8_t>* b) { (*b)[8 + 5] = 'G'; });
  add("class id with a terminator inside", VSTPRESET_BAD_CLASS_ID, [](std::vector<uint8_t>* b) { (*b)[8 + 20] = 0; });
  add("list offset past the end", VSTPRESET_BAD_LIST, [&](std::vector<uint8_t>* b) { put64(b, 40, b->size() + 1); });
  add("list offset inside the header", VSTPRESET_BAD_LIST, [](std::vector<uint8_t>* b) { put64(b, 40, 16); });
  add("list offset negative", VSTPRESET_BAD_LIST, [](std::vector<uint8_t>* b) { put64(b, 40, ~0ull - 7); });
  add("list offset at the very end", VSTPRESET_TRUNCATED, [&](std::vector<uint8_t>* b) { put64(b, 40, b->size()); });
  add("no List tag", VSTPRESET_BAD_LIST, [&](std::vector<uint8_t>* b) { (*b)[list] = 'l'; });
  add("list cut short", VSTPRESET_TRUNCATED, [&](std::vector<uint8_t>* b) { b->resize(b->size() - 1); });
  add("entry count larger than the list", VSTPRESET_TRUNCATED, [&](std::vector<uint8_t>* b) { (*b)[list + 4] += 1; });
  add("entry count beyond 128", VSTPRESET_BAD_LIST, [&](std::vector<uint8_t>* b) { (*b)[list + 5] = 1; });
  add("chunk size lying by one", VSTPRESET_BAD_CHUNK,
      [&](std::vector<uint8_t>* b) { put64(b, first + 12, list - VSTPRESET_HEADER_SIZE + 1); });
  add("chunk size huge", VSTPRESET_BAD_CHUNK, [&](std::vector<uint8_t>* b) { put64(b, first + 12, ~0ull); });
  add("chunk offset inside the header", VSTPRESET_BAD_CHUNK, [&](std::vector<uint8_t>* b) { put64(b, first + 4, 40); });
  add("chunk offset past the list", VSTPRESET_BAD_CHUNK, [&](std::vector<uint8_t>* b) { put64(b, first + 4, list + 1); });
  add("chunk offset and size wrap around", VSTPRESET_BAD_CHUNK, [&](std::vector<uint8_t>* b) {
    put64(b, first + 4, 1ull << 63);
    put64(b, first + 12, 1ull << 63);
  });
  add("no Comp chunk", VSTPRESET_NO_STATE, [&](std::vector<uint8_t>* b) { std::memcpy(b->data() + first, "Cont", 4); });
  add("no chunks at all", VSTPRESET_NO_STATE, [&](std::vector<uint8_t>* b) {
    (*b)[list + 4] = 0;
    b->resize(list + 8);
  });
  add("larger than 1 MiB", VSTPRESET_TOO_LARGE, [](std::vector<uint8_t>* b) { b->resize(VSTPRESET_MAX_FILE + 1); });
  return cases;
}

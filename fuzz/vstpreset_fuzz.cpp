// Fuzz target: a .vstpreset file as a user's preset folder or a download could hand it to the
// reader. Every outcome is held to what callers rely on:
// - a refusal leaves the output record untouched;
// - an accepted file's chunks lie inside the input, between the header and the chunk list;
// - an accepted file's Comp and Info, written again, make a file the reader accepts with the
//   same chunk bytes.
// AddressSanitizer catches any read outside the input (libFuzzer hands it over in a buffer of
// exactly its size).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "presets/vstpreset.h"

namespace {

void require(bool condition) {
  if (!condition) __builtin_trap();
}

bool inside(const VstPresetChunk& c, const uint8_t* data, size_t size) {
  if (!c.data) return c.size == 0;
  return c.data >= data + VSTPRESET_HEADER_SIZE && c.data <= data + size &&
         c.size <= static_cast<size_t>(data + size - c.data);
}

bool same(const VstPresetChunk& a, const VstPresetChunk& b) {
  return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VstPresetFile out;
  std::memset(&out, 0x5A, sizeof out);
  VstPresetFile untouched;
  std::memcpy(&untouched, &out, sizeof out);
  // With no class expected, so that inputs need not guess ours to get past the header.
  const VstPresetResult r = vstpreset_read(data, size, nullptr, &out);
  if (r != VSTPRESET_OK) {
    require(std::memcmp(&out, &untouched, sizeof out) == 0);
    return 0;
  }
  require(out.comp.data != nullptr);
  require(inside(out.comp, data, size) && inside(out.cont, data, size) && inside(out.info, data, size));
  // The same class read with the class expected; one word off, refused as another plug-in's.
  VstPresetFile again = {};
  require(vstpreset_read(data, size, out.class_words, &again) == VSTPRESET_OK);
  uint32_t other[4];
  std::memcpy(other, out.class_words, sizeof other);
  other[2] ^= 1;
  require(vstpreset_read(data, size, other, &again) == VSTPRESET_OTHER_PLUGIN);

  size_t written_size = 0;
  uint8_t* written = vstpreset_write(out.class_words, out.comp.data, out.comp.size, out.info.data, out.info.size,
                                     &written_size);
  // The input held both chunks within 1 MiB, so the rewrite (without Cont) fits too.
  require(written != nullptr);
  VstPresetFile back = {};
  require(vstpreset_read(written, written_size, out.class_words, &back) == VSTPRESET_OK);
  require(same(back.comp, out.comp) && same(back.info, out.info));
  std::free(written);
  return 0;
}

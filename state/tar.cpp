// The tar writer and reader. Headers are written field by field into a zeroed block, the
// way the header table lays them out; the reader trusts nothing but the name, the size
// field and the lengths it can check against the buffer.
#include "state/tar.h"

#include <cerrno>
#include <cstring>

#include "state/state_alloc.h"

namespace {

// Header field offsets.
enum : size_t {
  NAME_AT = 0,
  MODE_AT = 100,
  UID_AT = 108,
  GID_AT = 116,
  SIZE_AT = 124,
  SIZE_DIGITS = 11,
  MTIME_AT = 136,
  CHKSUM_AT = 148,
  CHKSUM_BYTES = 8,
  TYPEFLAG_AT = 156,
  MAGIC_AT = 257,
  VERSION_AT = 263,
};

constexpr size_t END_BYTES = 2 * TAR_BLOCK_BYTES;  // two empty blocks close an archive
constexpr uint32_t CHKSUM_MASK = 0x3FFFF;          // the sum is kept modulo 2^18

uint64_t round_up_to_block(uint64_t n) {
  return (n + TAR_BLOCK_BYTES - 1) / TAR_BLOCK_BYTES * TAR_BLOCK_BYTES;
}

// value in octal with at least min_digits digits (zero-padded), then a NUL: what printf's
// "%0*llo" writes. Returns the number of digits.
size_t write_octal(char* out, uint64_t value, size_t min_digits) {
  char digits[24];
  size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + (value & 7));
    value >>= 3;
  } while (value);
  while (n < min_digits) digits[n++] = '0';
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = '\0';
  return n;
}

void put(uint8_t* header, size_t at, const char* text, size_t length) {
  std::memcpy(header + at, text, length);
}

// Fills a zeroed 512-byte header for a regular file.
void write_header(uint8_t* h, const char* name, size_t name_length, uint64_t content_length) {
  put(h, NAME_AT, name, name_length);
  put(h, MODE_AT, "0000644", 8);  // the literals carry their NUL
  put(h, UID_AT, "0000000", 8);
  put(h, GID_AT, "0000000", 8);
  write_octal(reinterpret_cast<char*>(h + SIZE_AT), content_length, SIZE_DIGITS);
  put(h, MTIME_AT, "00000000000", 12);
  h[TYPEFLAG_AT] = '0';
  put(h, MAGIC_AT, "ustar", 6);
  put(h, VERSION_AT, "00", 2);

  // The checksum counts its own field as eight spaces and sums bytes as signed values.
  std::memset(h + CHKSUM_AT, ' ', CHKSUM_BYTES);
  uint32_t sum = 0;
  for (size_t i = 0; i < TAR_BLOCK_BYTES; ++i)
    sum = (sum + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(h[i])))) & CHKSUM_MASK;
  // Five or six digits and their NUL, then a second NUL; the eighth byte keeps its space.
  write_octal(reinterpret_cast<char*>(h + CHKSUM_AT), sum, 5);
  h[CHKSUM_AT + 6] = '\0';
}

// A name comes back from the reader as the header's bytes up to the first NUL, so only
// 1 to 99 bytes without a NUL survive the trip.
bool name_writable(const char* name, uint64_t length) {
  return length > 0 && length < TAR_NAME_LIMIT && !std::memchr(name, '\0', length);
}

struct TarWriter {
  uint8_t* out;
  size_t used;
};

int32_t append_file(const char* name, uint64_t name_length, const void* content,
                    uint64_t content_length, void* context) {
  TarWriter* w = static_cast<TarWriter*>(context);
  if (!name_writable(name, name_length) || content_length >= TAR_CONTENT_LIMIT) return EINVAL;
  size_t entry = TAR_BLOCK_BYTES + round_up_to_block(content_length);
  uint8_t* grown = static_cast<uint8_t*>(state_realloc(w->out, w->used + entry));
  if (!grown) return ENOMEM;
  w->out = grown;
  uint8_t* h = w->out + w->used;
  std::memset(h, 0, entry);
  write_header(h, name, name_length, content_length);
  if (content_length) std::memcpy(h + TAR_BLOCK_BYTES, content, content_length);
  w->used += entry;
  return 0;
}

// The eleven octal digits and the NUL at offsets 124 to 135, or false.
bool read_size(const uint8_t* h, uint64_t* size) {
  if (h[SIZE_AT + SIZE_DIGITS] != '\0') return false;
  uint64_t v = 0;
  for (size_t i = 0; i < SIZE_DIGITS; ++i) {
    uint8_t c = h[SIZE_AT + i];
    if (c < '0' || c > '7') return false;
    v = v * 8 + (c - '0');
  }
  *size = v;
  return true;
}

state_map* parse_fail(state_map* map, int error) {
  state_map_destroy(map);
  errno = error;
  return nullptr;
}

}  // namespace

uint8_t* tar_build(const state_map* map, size_t* size) {
  TarWriter w = {nullptr, 0};
  int32_t error = state_map_for_each(map, append_file, &w);
  if (error == 0) {
    uint8_t* grown = static_cast<uint8_t*>(state_realloc(w.out, w.used + END_BYTES));
    if (grown) {
      std::memset(grown + w.used, 0, END_BYTES);
      *size = w.used + END_BYTES;
      return grown;
    }
    error = ENOMEM;
  }
  state_free(w.out);
  errno = error;
  return nullptr;
}

state_map* tar_parse(const void* buffer, size_t size) {
  state_map* map = state_map_create();
  if (!map) return nullptr;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  size_t offset = 0;
  while (offset < size) {
    const uint8_t* h = bytes + offset;
    if (h[0] == '\0') break;  // an empty block: the end of the archive
    size_t left = size - offset;
    if (left < TAR_BLOCK_BYTES) return parse_fail(map, EINVAL);
    uint64_t length;
    if (!read_size(h, &length) || length >= TAR_CONTENT_LIMIT) return parse_fail(map, EINVAL);
    if (length > left - TAR_BLOCK_BYTES) return parse_fail(map, EINVAL);
    const void* name_end = std::memchr(h, '\0', TAR_NAME_LIMIT);
    size_t name_length = name_end ? static_cast<size_t>(static_cast<const uint8_t*>(name_end) - h)
                                  : TAR_NAME_LIMIT;
    if (state_map_insert(map, reinterpret_cast<const char*>(h), name_length, h + TAR_BLOCK_BYTES,
                         length) != 0)
      return parse_fail(map, ENOMEM);
    // The padding after the last content may be cut off; it is never read.
    uint64_t step = TAR_BLOCK_BYTES + round_up_to_block(length);
    offset = step >= left ? size : offset + step;
  }
  return map;
}

// The ustar tar writer and reader that the state block is made of.
//
// An archive is, for each file in turn, a 512-byte header, the content, and zero bytes up to
// the next multiple of 512; two empty 512-byte blocks end it. Only the name, the size field
// and that block layout matter to the reader: magic, version, typeflag, checksum, mode,
// owners, times, link name and prefix are written as a plain regular file carries them and
// ignored on reading. [any non-audio thread; allocates]
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/state_map.h"

constexpr size_t TAR_BLOCK_BYTES = 512;                   // headers, content and padding come in these
constexpr size_t TAR_NAME_LIMIT = 100;                    // names are 1 to 99 bytes when written
constexpr uint64_t TAR_CONTENT_LIMIT = uint64_t{1} << 31;  // contents are shorter than this

// The archive of the map's entries (key = file name, value = content) in map order, in a
// heap buffer (release it with free), its size in *size. Null with errno EINVAL for a name
// the reader would not give back (empty, 100 bytes or longer, holding a NUL) or a content
// of 2^31 bytes or more, and ENOMEM when memory runs out; nothing is left allocated.
uint8_t* tar_build(const state_map* map, size_t* size);

// A map of the archive's files (name -> content), pointing into buffer, which must outlive
// it. Reading stops at a header whose first byte is NUL or at the end of the buffer. Null
// with errno EINVAL for a size field that is not eleven octal digits and a NUL or is 2^31 or
// more, a header or a content that runs past the end of the buffer; ENOMEM.
state_map* tar_parse(const void* buffer, size_t size);

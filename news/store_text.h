// Texts the store builds: the replies to the page, and path components in the platform's
// path encoding. Allocations go through news_malloc.
#pragma once

#include <cstddef>

#include "news/store_platform.h"

// A new buffer holding the strings one after another and a terminator, or null on allocation
// failure (or a total length that does not fit in memory). The list ends with a null pointer.
// [any thread]
__attribute__((sentinel)) char* concat_strings(const char* first, ...);

// The number of path characters (UTF-16 units on Windows, bytes on POSIX) the length bytes at
// utf8 take, or -1 when they are not strictly valid UTF-8 (a truncated or overlong sequence, a
// surrogate, a code point over U+10FFFF or a NUL byte). [any thread]
long store_native_length(const char* utf8, size_t length);

// Writes the path form of bytes already measured by store_native_length (no terminator) and
// returns the position after it. [any thread]
StoreChar* store_native_copy(StoreChar* out, const char* utf8, size_t length);

// Strict UTF-8 checking for the texts that cross the editor's boundaries: a text that is not
// valid UTF-8 is dropped, never repaired. Pure and portable.
#pragma once

#include <cstddef>

// True when text[0..length) is well-formed UTF-8: no stray continuation byte, no truncated,
// overlong or surrogate sequence, nothing above U+10FFFF. NUL bytes count as text. [any thread]
bool utf8_valid(const char* text, size_t length);

// Unsigned decimal numbers in their one canonical spelling, for the editor process's command
// line and the plug-in's commands: digits only, no sign, no spaces, no leading zero (except
// "0" itself). Anything else is refused, so that a number has exactly one accepted form.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads text[0..length) as a canonical decimal number of at most max; false, with *value
// untouched, for anything else. [any thread]
bool decimal_text_read(const char* text, size_t length, uint64_t max, uint64_t* value);

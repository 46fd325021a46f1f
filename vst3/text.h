// Text for the format's UTF-16 string fields, and the parameter value texts. Written here
// rather than taken from the C library so that both targets produce the same characters
// (their printf implementations format differently).
#pragma once

#include <cstddef>

#include "vst3/vst3_base.h"

// Copies NUL-terminated UTF-8 into a UTF-16 field of capacity units (NUL included). Strict:
// text that is not valid UTF-8, or does not fit, leaves the field empty and gives -1; else
// the number of units written before the NUL. [any thread]
int vst3_utf16_from_utf8(vst3_char16* out, size_t capacity, const char* text);

// The text of a plain value with two decimals, digits truncated, never rounded: "50.00",
// "-100.00", "31.62". Values that are not finite or whose magnitude reaches 1e15 cannot be
// written digit by digit; the caller limits them first. Writes at most 21 units including the
// NUL, so a 128-unit field always has room. [any thread]
void vst3_value_text(double plain, vst3_char16 out[128]);

// The value of a text: one optional leading "-", then the decimal digits up to the first
// other character (a decimal point and its fraction are ignored); no digits read as 0. The
// integer saturates at 1e18 so a long run of digits stays finite. [any thread]
double vst3_text_value(const vst3_char16* text);

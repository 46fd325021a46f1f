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

// Converts length UTF-16 units into a new NUL-terminated UTF-8 string (free it). Strict: a
// lone surrogate gives null, as does running out of memory. [any thread]
char* vst3_utf8_from_utf16(const vst3_char16* text, size_t length);

// The value texts of dsp/param_text.h in UTF-16 (see there).
// The text of a plain value with two decimals, digits truncated, never rounded: "50.00",
// "-100.00", "31.62" (31.6227766). A value within 1e-8 below a hundredth, what the double
// conversions leave of a typed value, is written as that hundredth. Values that are not finite
// or whose magnitude reaches 1e15 cannot be written digit by digit; the caller limits them
// first. Writes at most 21 units including the NUL, so a 128-unit field always has room.
// [any thread]
void vst3_value_text(double plain, vst3_char16 out[128]);

// The decimal number at the start of a text, read the way a user types it and the way
// vst3_value_text writes it: blanks (spaces, tabs), an optional sign, digits with an optional
// fraction ("12", "12.5", "12.", ".5"), an optional exponent ("1e3", "2.5E-2"); whatever follows
// (a unit) is ignored. Read here digit by digit so that both targets give the same value, with
// no locale deciding what the decimal point is. True and *value set; false, *value untouched,
// for a text without digits or a number beyond the double range. Any number of digits and any
// exponent are read without overflow. [any thread]
bool vst3_text_value(const vst3_char16* text, double* value);

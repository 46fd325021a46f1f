// The texts of parameter values, as every format shows them and reads them back: two decimals,
// digits truncated; and the decimal reading of a typed value. Written here rather than taken
// from the C library so that both targets produce and read the same characters (their printf
// and strtod implementations differ, and a locale could change the decimal point). Each comes
// in the two character widths the formats use: UTF-8 (LV2, CLAP) and UTF-16 (VST3).
// [any thread; realtime-safe: no allocation, no library maths]
#pragma once

#include <cstdint>

// Room for the longest text param_value_text writes, NUL included.
inline constexpr uint32_t PARAM_VALUE_TEXT_SIZE = 21;

// The text of a plain value with two decimals, digits truncated, never rounded: "50.00",
// "-100.00", "31.62" (31.6227766). A value within 1e-8 below a hundredth, what the double
// conversions leave of a typed value, is written as that hundredth. Values that are not finite
// or whose magnitude reaches 1e15 cannot be written digit by digit; the caller limits them
// first (param_printable_value). Writes at most PARAM_VALUE_TEXT_SIZE units including the NUL.
void param_value_text(double plain, char out[PARAM_VALUE_TEXT_SIZE]);
void param_value_text(double plain, char16_t out[PARAM_VALUE_TEXT_SIZE]);

// The decimal number at the start of a NUL-terminated text, read the way a user types it and
// the way param_value_text writes it: blanks (spaces, tabs), an optional sign, digits with an
// optional fraction ("12", "12.5", "12.", ".5"), an optional exponent ("1e3", "2.5E-2");
// whatever follows (a unit) is ignored. True and *value set; false, *value untouched, for a
// text without digits or a number beyond the double range. Any number of digits and any
// exponent are read without overflow.
bool param_text_value(const char* text, double* value);
bool param_text_value(const char16_t* text, double* value);

// The plain value of input or output index that a text is written from. Values that cannot be
// written digit by digit (NaN, infinities, magnitudes from 1e15 up, which a host can produce
// from a wild value) are limited to the parameter's range; NaN reads as the minimum.
double param_printable_value(uint32_t index, double plain);

// A typed plain value limited to the parameter's range (a typed number beyond it means its
// end). Index must be 0..35.
double param_typed_plain(uint32_t index, double plain);

// The text protocol between the editor page and the plug-in, as pure functions: reading one
// page message and writing one value message. No allocation, no locale, no C library
// scanning, so both targets read every hostile text the same way. The Windows editor
// (windows/page_dispatch.cpp) acts on what these return.
#pragma once

#include <cstddef>
#include <cstdint>

enum PageMessageKind : uint8_t {
  PAGE_MESSAGE_IGNORED = 0,  // malformed, too short, out of range or unknown
  PAGE_MESSAGE_BEGIN,        // "b index bits": a gesture begins
  PAGE_MESSAGE_SET,          // "s index bits": a value within the gesture
  PAGE_MESSAGE_END,          // "e index bits": the gesture ends
  PAGE_MESSAGE_GET_ALL,      // "g": the page asks for every value
  PAGE_MESSAGE_TEXT,         // "m text": for the message handler
  PAGE_MESSAGE_KEY,          // "k phase vk modifiers code": a key the page left to the host
  PAGE_MESSAGE_PRESET,       // "p text": for the preset handler
};

// What happened to the key of a KEY message.
enum PageKeyPhase : uint8_t {
  PAGE_KEY_DOWN = 0,    // "d": pressed
  PAGE_KEY_REPEAT = 1,  // "r": held, the press repeated
  PAGE_KEY_UP = 2,      // "u": released
};

// The modifier bits of a KEY message.
enum : uint8_t {
  PAGE_KEY_SHIFT = 1,
  PAGE_KEY_CONTROL = 2,
  PAGE_KEY_ALT = 4,
  PAGE_KEY_META = 8,
};

// The longest physical key name a KEY message carries.
constexpr size_t PAGE_KEY_CODE_MAX = 32;

struct PageMessage {
  PageMessageKind kind;
  uint32_t index;    // BEGIN, SET, END: below the parameter count
  uint32_t bits;     // BEGIN, SET, END: the value's 32 bits, copied, never converted
  const char* text;  // TEXT, PRESET: the payload; KEY: the key's code, 1 to 32 letters and digits
                     // (both borrowed from the message), else null
  PageKeyPhase key_phase;  // KEY only, as the three below
  uint8_t key_vk;          // the Windows virtual-key code, 1 to 254
  uint8_t key_modifiers;   // PAGE_KEY_SHIFT and the others, nothing above PAGE_KEY_META
};

// Reads one null-terminated page message. The first character selects the message, the
// second is a separator that is not examined, the payload starts at the third. The two
// numbers of "b", "s", "e" are hexadecimal, each after optional white space, with an optional
// "0x"; a number that does not fit 32 bits is refused rather than cut. The payload of "k" is read
// strictly, as the page writes it (page/protocol.js): the phase letter, the virtual-key code
// in one or two hexadecimal digits, the modifiers in one, the code, one space between each,
// and nothing after.
// [any thread]
PageMessage page_message_parse(const char* text, uint64_t parameter_count);

// Room for a value message and its terminator.
constexpr size_t PAGE_VALUE_TEXT_SIZE = 40;

// Writes "s %08x %08x" (lower-case digits, leading zeros) and its terminator. [any thread]
void page_format_value(char out[PAGE_VALUE_TEXT_SIZE], uint32_t index, uint32_t bits);

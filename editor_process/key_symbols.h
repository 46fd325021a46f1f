// The page's keys in X's terms, without a display (host_keys.h sends them).
#pragma once

#include <cstdint>

// The X keysym for a page key: its Windows virtual-key code, told apart by its physical code
// where the keypad or the right-hand modifiers make the same virtual key. 0 for a key with no
// keysym here. [any thread]
uint32_t host_keysym(uint8_t vk, const char* code);

// The X modifier mask (ShiftMask and the others) of the page's modifier bits. [any thread]
unsigned host_key_state(uint8_t modifiers);

// The page's virtual-key codes as X keysyms (see key_symbols.h).
#include <X11/X.h>
#include <X11/keysym.h>

#include <cstring>

#include "editor/page_message.h"
#include "editor_process/key_symbols.h"

namespace {

struct KeyName {
  uint8_t vk;
  uint32_t keysym;
};

// The virtual keys that are not letters, digits, keypad digits or function keys (those are
// ranges). The left-hand keysym of a modifier; the code tells the right-hand one.
const KeyName kKeys[] = {
    {0x08, XK_BackSpace}, {0x09, XK_Tab},       {0x0C, XK_Clear},      {0x0D, XK_Return},
    {0x10, XK_Shift_L},   {0x11, XK_Control_L}, {0x12, XK_Alt_L},      {0x13, XK_Pause},
    {0x14, XK_Caps_Lock}, {0x1B, XK_Escape},    {0x20, XK_space},      {0x21, XK_Prior},
    {0x22, XK_Next},      {0x23, XK_End},       {0x24, XK_Home},       {0x25, XK_Left},
    {0x26, XK_Up},        {0x27, XK_Right},     {0x28, XK_Down},       {0x2C, XK_Print},
    {0x2D, XK_Insert},    {0x2E, XK_Delete},    {0x5B, XK_Super_L},    {0x5C, XK_Super_R},
    {0x5D, XK_Menu},      {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},   {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide}, {0x90, XK_Num_Lock},  {0x91, XK_Scroll_Lock},
    {0xBA, XK_semicolon}, {0xBB, XK_equal},     {0xBC, XK_comma},      {0xBD, XK_minus},
    {0xBE, XK_period},    {0xBF, XK_slash},     {0xC0, XK_grave},      {0xDB, XK_bracketleft},
    {0xDC, XK_backslash}, {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},
};

// What the keypad's keys are with Num Lock off: the same virtual keys as the block above the
// arrows, other keysyms.
const KeyName kKeypad[] = {
    {0x0C, XK_KP_Begin}, {0x0D, XK_KP_Enter}, {0x21, XK_KP_Prior}, {0x22, XK_KP_Next}, {0x23, XK_KP_End},
    {0x24, XK_KP_Home},  {0x25, XK_KP_Left},  {0x26, XK_KP_Up},    {0x27, XK_KP_Right}, {0x28, XK_KP_Down},
    {0x2D, XK_KP_Insert}, {0x2E, XK_KP_Delete},
};

const KeyName kRightHand[] = {{0x10, XK_Shift_R}, {0x11, XK_Control_R}, {0x12, XK_Alt_R}};

uint32_t find(const KeyName* names, size_t count, uint8_t vk) {
  for (size_t i = 0; i < count; ++i)
    if (names[i].vk == vk) return names[i].keysym;
  return 0;
}

bool ends_with(const char* text, const char* end) {
  const size_t n = strlen(text), m = strlen(end);
  return n >= m && strcmp(text + n - m, end) == 0;
}

}  // namespace

uint32_t host_keysym(uint8_t vk, const char* code) {
  if (code == nullptr) code = "";
  if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
  if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');  // the unshifted keysym, as a key press has
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  if (vk >= 0x70 && vk <= 0x87) return XK_F1 + (vk - 0x70);
  if (strncmp(code, "Numpad", 6) == 0)
    if (uint32_t keysym = find(kKeypad, sizeof kKeypad / sizeof kKeypad[0], vk)) return keysym;
  if (ends_with(code, "Right"))
    if (uint32_t keysym = find(kRightHand, sizeof kRightHand / sizeof kRightHand[0], vk)) return keysym;
  return find(kKeys, sizeof kKeys / sizeof kKeys[0], vk);
}

unsigned host_key_state(uint8_t modifiers) {
  unsigned state = 0;
  if (modifiers & PAGE_KEY_SHIFT) state |= ShiftMask;
  if (modifiers & PAGE_KEY_CONTROL) state |= ControlMask;
  if (modifiers & PAGE_KEY_ALT) state |= Mod1Mask;
  if (modifiers & PAGE_KEY_META) state |= Mod4Mask;
  return state;
}

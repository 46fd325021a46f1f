// Keys the page left to the host (the page's "k" messages), handed to the host's top-level
// window as the key messages it would have got had the browser control not had the focus:
// hosts bind the space bar, their menus' shortcuts and their own keys there, in their message
// loop (an accelerator table) or in the frame's window procedure.
#include <cstring>

#include "editor/windows/editor_internal.h"

namespace {

// Keys whose scan code comes with the extended prefix (E0), by the page's physical key names:
// the arrows and the block above them, the right-hand Ctrl and Alt, the keypad's Enter and
// divide. The keypad's digits stand for the same virtual keys without it.
const char* const kExtendedCodes[] = {
    "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Insert", "Delete", "Home", "End", "PageUp", "PageDown",
    "ControlRight", "AltRight", "NumpadEnter", "NumpadDivide", "MetaLeft", "MetaRight", "ContextMenu", "NumLock",
    "PrintScreen",
};

bool extended(const char* code) {
  for (const char* name : kExtendedCodes)
    if (strcmp(name, code) == 0) return true;
  return false;
}

}  // namespace

HostKeyMessage host_key_message(const PageMessage& key) {
  const bool up = key.key_phase == PAGE_KEY_UP;
  // Alt without Ctrl makes the system's keys, as does F10 (the menu key); Ctrl+Alt is AltGr.
  const bool alt = (key.key_modifiers & PAGE_KEY_ALT) != 0 && (key.key_modifiers & PAGE_KEY_CONTROL) == 0;
  const bool system = alt || key.key_vk == VK_F10 || (key.key_vk == VK_MENU && !(key.key_modifiers & PAGE_KEY_CONTROL));
  HostKeyMessage m;
  m.message = system ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
  m.wparam = key.key_vk;
  // The key data: a repeat count of 1, the scan code, the extended flag, Alt's context flag,
  // the key's previous state (down when repeated or released) and the transition (released).
  const UINT scan = MapVirtualKeyW(key.key_vk, MAPVK_VK_TO_VSC) & 0xFF;
  uint32_t data = 1u | (uint32_t(scan) << 16);
  if (key.text != nullptr && extended(key.text)) data |= 1u << 24;
  if (alt && !up) data |= 1u << 29;
  if (key.key_phase != PAGE_KEY_DOWN) data |= 1u << 30;
  if (up) data |= 1u << 31;
  m.lparam = LPARAM(data);
  return m;
}

void forward_key_to_host(Editor* editor, const PageMessage& key) {
  // The editor's own top-level window (no host window) has no host to hand keys to.
  const HWND root = GetAncestor(editor->web_window, GA_ROOT);
  if (root == nullptr || root == editor->web_window) return;
  const HostKeyMessage m = host_key_message(key);
  PostMessageW(root, m.message, m.wparam, m.lparam);
}

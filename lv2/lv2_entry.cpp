// The binary's entry points. These are the only symbols the module exports (exports.map on
// Linux, exports.def on Windows); the UI's lv2ui_descriptor joins lv2_descriptor here.
#include <lv2/core/lv2.h>

#include "lv2/lv2_plugin.h"

// One plug-in: index 0 is ours, every other index is null. [any thread]
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &lv2_plugin_descriptor : nullptr;
}

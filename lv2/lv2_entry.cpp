// The binary's entry points. These are the only symbols the module exports (exports.map on
// Linux, exports.def or, with the UI, exports_ui.def on Windows).
#include <lv2/core/lv2.h>

#include "lv2/lv2_plugin.h"
#if defined(YAWPA_LV2_UI)
#include "lv2/lv2_ui.h"
#endif

// One plug-in: index 0 is ours, every other index is null. [any thread]
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &lv2_plugin_descriptor : nullptr;
}

#if defined(YAWPA_LV2_UI)
// One UI: index 0 is the editor, every other index is null. [any thread]
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
  return index == 0 ? &lv2_ui_descriptor : nullptr;
}
#endif

// Our declarations of the plug-in view side of the format: IPlugView (the object createView
// hands out), the rectangle it sizes with, and the host's IPlugFrame (only stored).
#pragma once

#include "vst3/vst3_base.h"

// ViewRect: 16 bytes, pixels for HWND parents.
struct Vst3ViewRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct Vst3PlugFrame;

// IPlugView: slots 3 to 14 after FUnknown.
struct Vst3PlugViewTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* is_platform_type_supported)(void* self, const char* type);
  vst3_result(VST3_API* attached)(void* self, void* parent, const char* type);
  vst3_result(VST3_API* removed)(void* self);
  vst3_result(VST3_API* on_wheel)(void* self, float distance);
  vst3_result(VST3_API* on_key_down)(void* self, vst3_char16 key, int16_t key_code, int16_t modifiers);
  vst3_result(VST3_API* on_key_up)(void* self, vst3_char16 key, int16_t key_code, int16_t modifiers);
  vst3_result(VST3_API* get_size)(void* self, Vst3ViewRect* size);
  vst3_result(VST3_API* on_size)(void* self, Vst3ViewRect* new_size);
  vst3_result(VST3_API* on_focus)(void* self, vst3_bool state);
  vst3_result(VST3_API* set_frame)(void* self, Vst3PlugFrame* frame);
  vst3_result(VST3_API* can_resize)(void* self);
  vst3_result(VST3_API* check_size_constraint)(void* self, Vst3ViewRect* rect);
};

struct Vst3PlugView {
  const Vst3PlugViewTable* table;
};

// The platform type of a Windows parent window.
inline constexpr char VST3_PLATFORM_TYPE_HWND[] = "HWND";

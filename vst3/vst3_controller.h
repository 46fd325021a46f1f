// Our declarations of the controller side of the format: the edit controller, MIDI mapping,
// the host's component handler and the plug-in view (only as the type createView returns).
#pragma once

#include "vst3/vst3_base.h"
#include "vst3/vst3_stream.h"

// ParameterInfo.flags bits.
enum : int32_t {
  VST3_PARAM_CAN_AUTOMATE = 0x1,
  VST3_PARAM_IS_READ_ONLY = 0x2,
  VST3_PARAM_IS_BYPASS = 0x10000,
};

// ParameterInfo: 792 bytes.
struct Vst3ParameterInfo {
  vst3_param_id id;
  vst3_char16 title[128];
  vst3_char16 short_title[128];
  vst3_char16 units[128];
  int32_t step_count;  // 0 continuous, 1 toggle, n discrete
  vst3_param_value default_normalized_value;
  int32_t unit_id;  // 0: the root unit
  int32_t flags;    // VST3_PARAM_*
};

struct Vst3PlugView;

// IEditController: IPluginBase, then slots 5 to 17. String128 arguments point at 128 units.
struct Vst3EditControllerTable {
  VST3_UNKNOWN_SLOTS
  VST3_PLUGIN_BASE_SLOTS
  vst3_result(VST3_API* set_component_state)(void* self, Vst3Stream* state);
  vst3_result(VST3_API* set_state)(void* self, Vst3Stream* state);
  vst3_result(VST3_API* get_state)(void* self, Vst3Stream* state);
  int32_t(VST3_API* get_parameter_count)(void* self);
  vst3_result(VST3_API* get_parameter_info)(void* self, int32_t index, Vst3ParameterInfo* info);
  vst3_result(VST3_API* get_param_string_by_value)(void* self, vst3_param_id id, vst3_param_value normalized,
                                                    vst3_char16* string);
  vst3_result(VST3_API* get_param_value_by_string)(void* self, vst3_param_id id, vst3_char16* string,
                                                    vst3_param_value* normalized);
  vst3_param_value(VST3_API* normalized_param_to_plain)(void* self, vst3_param_id id, vst3_param_value normalized);
  vst3_param_value(VST3_API* plain_param_to_normalized)(void* self, vst3_param_id id, vst3_param_value plain);
  vst3_param_value(VST3_API* get_param_normalized)(void* self, vst3_param_id id);
  vst3_result(VST3_API* set_param_normalized)(void* self, vst3_param_id id, vst3_param_value value);
  vst3_result(VST3_API* set_component_handler)(void* self, void* handler);
  Vst3PlugView*(VST3_API* create_view)(void* self, const char* name);
};
inline constexpr Vst3Uid VST3_IEDITCONTROLLER_IID = vst3_uid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);

// IMidiMapping: slot 3.
struct Vst3MidiMappingTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* get_midi_controller_assignment)(void* self, int32_t bus_index, int16_t channel,
                                                         int16_t midi_controller_number, vst3_param_id* id);
};
inline constexpr Vst3Uid VST3_IMIDIMAPPING_IID = vst3_uid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

// IComponentHandler (the host's): slots 3 to 6.
struct Vst3ComponentHandlerTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* begin_edit)(void* self, vst3_param_id id);
  vst3_result(VST3_API* perform_edit)(void* self, vst3_param_id id, vst3_param_value normalized);
  vst3_result(VST3_API* end_edit)(void* self, vst3_param_id id);
  vst3_result(VST3_API* restart_component)(void* self, int32_t flags);
};
inline constexpr Vst3Uid VST3_ICOMPONENTHANDLER_IID = vst3_uid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

struct Vst3EditController {
  const Vst3EditControllerTable* table;
};
struct Vst3MidiMapping {
  const Vst3MidiMappingTable* table;
};
struct Vst3ComponentHandler {
  const Vst3ComponentHandlerTable* table;
};

// IPlugView's id (the view's table is in vst3_view.h).
inline constexpr Vst3Uid VST3_IPLUGVIEW_IID = vst3_uid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);

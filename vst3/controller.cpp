// The controller's three faces (edit controller, MIDI mapping, connection point) and the
// operations behind them. The host calls all of them on its main thread, so nothing here
// needs a lock.
#include "vst3/controller.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "dsp/param_text.h"
#include "vst3/factory.h"
#include "vst3/state_io.h"
#include "vst3/text.h"
#if defined(YAWPA_VST3_EDITOR)
#include "vst3/view.h"
#endif

namespace {

PluginController* from_face(void* face, int32_t position) {
  return reinterpret_cast<PluginController*>(static_cast<char*>(face) - position * sizeof(void*));
}

void* face_of(PluginController* c, int32_t position) { return reinterpret_cast<char*>(c) + position * sizeof(void*); }

PluginController* controller(void* self) { return from_face(self, CONTROLLER_FACE_EDIT_CONTROLLER); }

// ---- FUnknown, shared by the three faces [host main thread] ----

vst3_result query_interface(PluginController* c, const uint8_t* iid, void** obj) {
  if (!obj) return VST3_INVALID_ARGUMENT;
  struct Answer {
    const Vst3Uid* iid;
    int32_t face;
  };
  static const Answer kAnswers[] = {
      {&VST3_FUNKNOWN_IID, CONTROLLER_FACE_EDIT_CONTROLLER},
      {&VST3_IPLUGINBASE_IID, CONTROLLER_FACE_EDIT_CONTROLLER},
      {&VST3_IEDITCONTROLLER_IID, CONTROLLER_FACE_EDIT_CONTROLLER},
      {&VST3_IMIDIMAPPING_IID, CONTROLLER_FACE_MIDI_MAPPING},
      {&VST3_ICONNECTIONPOINT_IID, CONTROLLER_FACE_CONNECTION_POINT},
  };
  for (const Answer& a : kAnswers) {
    if (iid && vst3_uid_equal(iid, *a.iid)) {
      ++c->reference_count;
      *obj = face_of(c, a.face);
      return VST3_OK;
    }
  }
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}

uint32_t add_ref(PluginController* c) { return static_cast<uint32_t>(++c->reference_count); }

// Shows a value in every view with an open editor.
void show_value(PluginController* c, uint32_t index, double plain) {
#if defined(YAWPA_VST3_EDITOR)
  for (uint64_t i = 0; i < c->view_count; ++i) {
    if (c->views[i]) view_show_value(c->views[i], index, static_cast<float>(plain));
  }
#else
  (void)c, (void)index, (void)plain;
#endif
}

// The last release gives back the handler's reference (the controller cannot use it any
// more) and frees the slot array. Hosts release their views first; a view still alive is
// told to stop using the controller, so that it never reaches freed memory.
uint32_t release(PluginController* c) {
  const int32_t left = --c->reference_count;
  if (left == 0) {
    if (c->component_handler) c->component_handler->table->release(c->component_handler);
#if defined(YAWPA_VST3_EDITOR)
    for (uint64_t i = 0; i < c->view_count; ++i) {
      if (c->views[i]) view_lose_controller(c->views[i]);
    }
#endif
    free(c->views);
    c->~PluginController();
    free(c);
  }
  return static_cast<uint32_t>(left);
}

template <int32_t FACE>
vst3_result VST3_API face_query_interface(void* self, const uint8_t* iid, void** obj) {
  return query_interface(from_face(self, FACE), iid, obj);
}
template <int32_t FACE>
uint32_t VST3_API face_add_ref(void* self) {
  return add_ref(from_face(self, FACE));
}
template <int32_t FACE>
uint32_t VST3_API face_release(void* self) {
  return release(from_face(self, FACE));
}

// ---- Conversions [any thread; pure] ----

// Normalised to plain, then conditioned for storage: toggles snap at 0.5, integers round half
// away from zero, everything is clamped to the range.
double stored_value(uint32_t index, double plain) { return param_condition(index, plain); }

// The normalised value of a typed plain value. The plain value is limited to the range first,
// so that a logarithmic parameter never takes the logarithm of zero or of a negative number,
// and the result is clamped to 0..1 against the last unit of the conversion.
double typed_normalized(uint32_t index, double plain) {
  const double n = param_to_normalized(index, param_typed_plain(index, plain));
  return n < 0 ? 0 : n > 1 ? 1 : n;
}

// ---- IPluginBase [host main thread] ----

vst3_result VST3_API controller_initialize(void* self, Vst3Unknown* context) {
  PluginController* c = controller(self);
  if (c->host_context) return VST3_FALSE;
  c->host_context = context;
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) c->plain_values[i] = param_range(i)->def;
  return VST3_OK;
}

// Views and the handler stay.
vst3_result VST3_API controller_terminate(void* self) {
  controller(self)->host_context = nullptr;
  return VST3_OK;
}

// ---- IEditController [host main thread] ----

void target_nothing(void*) {}

void target_set(void* user, uint32_t index, float stored) {
  PluginController* c = static_cast<PluginController*>(user);
  c->plain_values[index] = stored_value(index, stored);
}

// Learns the processor's state from the block the host passes on and shows the restored
// inputs in the open editors; the host is not notified. [host main thread]
vst3_result VST3_API controller_set_component_state(void* self, Vst3Stream* stream) {
  if (!stream) return VST3_FALSE;
  PluginController* c = controller(self);
  const StateTarget target = {c, target_nothing, target_nothing, nullptr, target_set};
  if (state_read_stream(&target, stream) != 0) return VST3_FALSE;
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) show_value(c, i, c->plain_values[i]);
  return VST3_OK;
}

// The controller has no state of its own.
vst3_result VST3_API controller_set_state(void*, Vst3Stream*) { return VST3_NOT_IMPLEMENTED; }
vst3_result VST3_API controller_get_state(void*, Vst3Stream*) { return VST3_NOT_IMPLEMENTED; }

int32_t VST3_API controller_get_parameter_count(void*) { return PARAM_COUNT; }

vst3_result VST3_API controller_get_parameter_info(void*, int32_t index, Vst3ParameterInfo* info) {
  if (index < 0 || index >= static_cast<int32_t>(PARAM_COUNT) || !info) return VST3_FALSE;
  const ParamInfo& row = param_infos[index];
  memset(info, 0, sizeof *info);
  info->id = row.id;
  vst3_utf16_from_utf8(info->title, 128, row.title);
  vst3_utf16_from_utf8(info->short_title, 128, row.short_title);
  vst3_utf16_from_utf8(info->units, 128, row.unit);
  info->step_count = row.step_count;
  info->default_normalized_value = row.default_normalized;
  info->unit_id = 0;
  info->flags = static_cast<int32_t>(row.host_flags);
  return VST3_OK;
}

vst3_result VST3_API controller_get_param_string_by_value(void*, vst3_param_id id, vst3_param_value normalized,
                                                          vst3_char16* string) {
  uint32_t index = 0;
  if (!param_index_from_id(id, &index) || !string) return VST3_FALSE;
  vst3_value_text(param_printable_value(index, param_to_plain(index, normalized)), string);
  return VST3_OK;
}

vst3_result VST3_API controller_get_param_value_by_string(void*, vst3_param_id id, vst3_char16* string,
                                                          vst3_param_value* normalized) {
  uint32_t index = 0;
  double plain = 0;
  if (!param_index_from_id(id, &index) || !string || !normalized) return VST3_FALSE;
  if (!vst3_text_value(string, &plain)) return VST3_FALSE;
  *normalized = typed_normalized(index, plain);
  return VST3_OK;
}

// For an id that names no parameter these return 0 (they have no result code).
vst3_param_value VST3_API controller_normalized_param_to_plain(void*, vst3_param_id id, vst3_param_value normalized) {
  uint32_t index = 0;
  return param_index_from_id(id, &index) ? param_to_plain(index, normalized) : 0.0;
}

vst3_param_value VST3_API controller_plain_param_to_normalized(void*, vst3_param_id id, vst3_param_value plain) {
  uint32_t index = 0;
  return param_index_from_id(id, &index) ? param_to_normalized(index, plain) : 0.0;
}

vst3_param_value VST3_API controller_get_param_normalized(void* self, vst3_param_id id) {
  uint32_t index = 0;
  if (!param_index_from_id(id, &index)) return 0.0;
  return param_to_normalized(index, controller(self)->plain_values[index]);
}

// Stores the conditioned plain value and shows it in the open editors (also from inside a
// view's performEdit: the editor serves that nested call). A NaN is refused: it would not
// survive the range clamp. [host main thread]
vst3_result VST3_API controller_set_param_normalized(void* self, vst3_param_id id, vst3_param_value normalized) {
  uint32_t index = 0;
  if (!param_index_from_id(id, &index)) return VST3_FALSE;
  const double plain = stored_value(index, param_to_plain(index, normalized));
  if (plain != plain) return VST3_INVALID_ARGUMENT;
  PluginController* c = controller(self);
  // Many hosts send the outputs on a clock, changed or not. An output the editors already
  // show is not sent again: each message costs the page work. An input always is, as the page
  // may have moved away from the value the host confirms.
  const bool shown_already = index >= PARAM_INPUT_COUNT && c->plain_values[index] == plain;
  c->plain_values[index] = plain;
  if (!shown_already) show_value(c, index, plain);
  return VST3_OK;
}

vst3_result VST3_API controller_set_component_handler(void* self, void* handler) {
  PluginController* c = controller(self);
  Vst3ComponentHandler* h = static_cast<Vst3ComponentHandler*>(handler);
  if (h == c->component_handler) return VST3_OK;
  if (c->component_handler) c->component_handler->table->release(c->component_handler);
  c->component_handler = h;
  if (h) h->table->add_ref(h);
  return VST3_OK;
}

#if defined(YAWPA_VST3_EDITOR)
// Puts view in the first free slot, or in a new one at the end. False when the array cannot
// grow.
bool add_view(PluginController* c, PluginView* view) {
  for (uint64_t i = 0; i < c->view_count; ++i) {
    if (!c->views[i]) {
      c->views[i] = view;
      return true;
    }
  }
  if (c->view_count >= SIZE_MAX / sizeof(PluginView*) - 1) return false;
  void* grown = realloc(c->views, static_cast<size_t>(c->view_count + 1) * sizeof(PluginView*));
  if (!grown) return false;
  c->views = static_cast<PluginView**>(grown);
  c->views[c->view_count++] = view;
  return true;
}

// A new detached editor view for the name "editor"; the slot holds no reference.
Vst3PlugView* VST3_API controller_create_view(void* self, const char* name) {
  if (!name || strcmp(name, "editor") != 0) return nullptr;
  PluginController* c = controller(self);
  PluginView* view = view_create(c);
  if (!view) return nullptr;
  if (!add_view(c, view)) {
    free(view);
    return nullptr;
  }
  return view_face(view);
}
#else
// This build has no editor: no view, whatever the name.
Vst3PlugView* VST3_API controller_create_view(void*, const char*) { return nullptr; }
#endif

// ---- IMidiMapping: an expression pedal (controller 11) or a foot controller (4), on any
// channel of the event bus, drives the position parameter itself, so that the host records
// and plays the pedal as that parameter's automation.

constexpr int16_t MIDI_CC_FOOT_CONTROLLER = 4;
constexpr int16_t MIDI_CC_EXPRESSION = 11;

vst3_result VST3_API controller_get_midi_controller_assignment(void*, int32_t bus, int16_t channel, int16_t number,
                                                               vst3_param_id* id) {
  if (!id) return VST3_INVALID_ARGUMENT;
  const bool pedal = number == MIDI_CC_EXPRESSION || number == MIDI_CC_FOOT_CONTROLLER;
  if (bus != 0 || channel < 0 || channel > 15 || !pedal) return VST3_FALSE;
  *id = param_infos[PARAM_POSITION].id;
  return VST3_OK;
}

// ---- IConnectionPoint: accepted and ignored.

vst3_result VST3_API controller_connect(void*, void* other) { return other ? VST3_OK : VST3_INVALID_ARGUMENT; }
vst3_result VST3_API controller_disconnect(void*, void*) { return VST3_OK; }
vst3_result VST3_API controller_notify(void*, void*) { return VST3_OK; }

const Vst3EditControllerTable kEditControllerTable = {
    face_query_interface<CONTROLLER_FACE_EDIT_CONTROLLER>,  // 0 queryInterface
    face_add_ref<CONTROLLER_FACE_EDIT_CONTROLLER>,          // 1 addRef
    face_release<CONTROLLER_FACE_EDIT_CONTROLLER>,          // 2 release
    controller_initialize,                                  // 3 initialize
    controller_terminate,                                   // 4 terminate
    controller_set_component_state,                         // 5 setComponentState
    controller_set_state,                                   // 6 setState
    controller_get_state,                                   // 7 getState
    controller_get_parameter_count,                         // 8 getParameterCount
    controller_get_parameter_info,                          // 9 getParameterInfo
    controller_get_param_string_by_value,                   // 10 getParamStringByValue
    controller_get_param_value_by_string,                   // 11 getParamValueByString
    controller_normalized_param_to_plain,                   // 12 normalizedParamToPlain
    controller_plain_param_to_normalized,                   // 13 plainParamToNormalized
    controller_get_param_normalized,                        // 14 getParamNormalized
    controller_set_param_normalized,                        // 15 setParamNormalized
    controller_set_component_handler,                       // 16 setComponentHandler
    controller_create_view,                                 // 17 createView
};

const Vst3MidiMappingTable kMidiMappingTable = {
    face_query_interface<CONTROLLER_FACE_MIDI_MAPPING>,  // 0 queryInterface
    face_add_ref<CONTROLLER_FACE_MIDI_MAPPING>,          // 1 addRef
    face_release<CONTROLLER_FACE_MIDI_MAPPING>,          // 2 release
    controller_get_midi_controller_assignment,           // 3 getMidiControllerAssignment
};

const Vst3ConnectionPointTable kConnectionPointTable = {
    face_query_interface<CONTROLLER_FACE_CONNECTION_POINT>,  // 0 queryInterface
    face_add_ref<CONTROLLER_FACE_CONNECTION_POINT>,          // 1 addRef
    face_release<CONTROLLER_FACE_CONNECTION_POINT>,          // 2 release
    controller_connect,                                      // 3 connect
    controller_disconnect,                                   // 4 disconnect
    controller_notify,                                       // 5 notify
};

}  // namespace

static_assert(offsetof(PluginController, midi_mapping) == CONTROLLER_FACE_MIDI_MAPPING * sizeof(void*));
static_assert(offsetof(PluginController, connection_point) == CONTROLLER_FACE_CONNECTION_POINT * sizeof(void*));

void* controller_create() {
  void* memory = calloc(1, sizeof(PluginController));
  if (!memory) return nullptr;
  PluginController* c = new (memory) PluginController();
  c->edit_controller = &kEditControllerTable;
  c->midi_mapping = &kMidiMappingTable;
  c->connection_point = &kConnectionPointTable;
  c->reference_count = 1;
  return face_of(c, CONTROLLER_FACE_EDIT_CONTROLLER);
}

void controller_forget_view(PluginController* c, PluginView* view) {
  for (uint64_t i = 0; i < c->view_count; ++i) {
    if (c->views[i] == view) c->views[i] = nullptr;
  }
}

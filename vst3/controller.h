// PluginController: the edit controller. It describes the 36 parameters, converts between
// normalised values, plain values and text, keeps its own plain copy of every value (learned
// from the host and from restored states) and holds the host's component handler. It never
// talks to the processor: its connection point accepts a peer and ignores it.
#pragma once

#include <cstdint>

#include "dsp/params.h"
#include "vst3/vst3_component.h"
#include "vst3/vst3_controller.h"

struct PluginView;

struct PluginController {
  // The three faces, in this order; each face finds the object from its position.
  const Vst3EditControllerTable* edit_controller;
  const Vst3MidiMappingTable* midi_mapping;
  const Vst3ConnectionPointTable* connection_point;
  int32_t reference_count;                  // shared by the faces; plain
  Vst3Unknown* host_context;                // stored by initialize, not referenced
  double plain_values[PARAM_COUNT];         // 0..31 inputs, 32..35 outputs
  Vst3ComponentHandler* component_handler;  // one reference held while stored
  PluginView** views;                       // one slot per view ever created; null once gone
  uint64_t view_count;                      // slots in views
};

enum : int32_t {
  CONTROLLER_FACE_EDIT_CONTROLLER = 0,
  CONTROLLER_FACE_MIDI_MAPPING = 1,
  CONTROLLER_FACE_CONNECTION_POINT = 2,
};

// Clears the slot that holds view (if any); the view calls it on its last release.
// [host UI thread]
void controller_forget_view(PluginController* c, PluginView* view);

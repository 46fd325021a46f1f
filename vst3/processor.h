// PluginProcessor: the audio processor component. It embeds one engine, answers the host's
// bus and arrangement questions, activates the engine at the host's rate and, once per
// block, takes the host's parameter changes and transport, runs the engine over one mono
// channel and reports the four output parameters.
//
// Parameter hand-over. The audio thread owns latest_values. The engine's parameters, its
// stored values and staged_values belong to whoever holds values_lock. The audio thread
// tries the lock once per parameter pass and never waits; the state calls (another thread)
// take it by spinning, copy 32 values, and clear engine_synced so that the next pass that
// gets the lock brings the engine in line with everything recorded meanwhile.
#pragma once

#include <cstdint>

#include "dsp/engine.h"
#include "platform/realtime.h"
#include "vst3/vst3_component.h"

struct PluginProcessor {
  // The four faces, in this order; each face finds the object from its position.
  const Vst3ComponentTable* component;
  const Vst3AudioProcessorTable* audio_processor;
  const Vst3ProcessContextRequirementsTable* context_requirements;
  const Vst3ConnectionPointTable* connection_point;
  int32_t reference_count;     // shared by the faces; plain, the host serialises it
  Vst3Unknown* host_context;   // stored by initialize, not referenced; non-null: initialised
  Engine engine;               // embedded
  float setup_sample_rate;     // Hz, from the last setupProcessing; 0 before
  float latest_values[PARAM_INPUT_COUNT];  // latest plain value of each input [audio thread]
  float staged_values[PARAM_INPUT_COUNT];  // values handed to the engine [under values_lock]
  values_lock_t values_lock;   // 1 taken, 0 free
  bool engine_synced;          // false: bring the engine in line on the next locked pass
  bool reload_staged;          // staged_values hold a restored state that replaces everything
  float last_reported[PARAM_OUTPUT_COUNT];  // last value reported for outputs 32..35
  float* input_channel;        // this block's mono input
  float* output_channel;       // this block's mono output
  bool processing_enabled;     // both buses were active at the last setActive(true)
  bool input_bus_active;       // from activateBus
  bool output_bus_active;
  bool transport_resync;       // apply the transport next block even if nothing changed
  TransportInfo transport;     // host transport as seen at the last block
  // What a state save reports: the values last handed to the engine and the rate of the last
  // activation. The engine keeps both itself, but writes its whole record back after every
  // block without our lock, so a save reads these copies instead. [under values_lock]
  float engine_values[PARAM_INPUT_COUNT];
  float engine_sample_rate;    // [host main thread]
};

// Hands one conditioned plain value to the engine and records it for state saves.
// [holder of values_lock]
inline void processor_set_engine(PluginProcessor* p, uint32_t index, float plain) {
  engine_set_parameter(&p->engine, index, plain);
  p->engine_values[index] = plain;
}

// The object behind any of its four faces.
enum : int32_t {
  PROCESSOR_FACE_COMPONENT = 0,
  PROCESSOR_FACE_AUDIO_PROCESSOR = 1,
  PROCESSOR_FACE_CONTEXT_REQUIREMENTS = 2,
  PROCESSOR_FACE_CONNECTION_POINT = 3,
};

// State save and restore (processor_state.cpp). [host main thread, while blocks run]
vst3_result processor_get_state(PluginProcessor* p, Vst3Stream* stream);
vst3_result processor_set_state(PluginProcessor* p, Vst3Stream* stream);

// One block. [audio thread; no allocation, no blocking lock, no system call]
void processor_process(PluginProcessor* p, Vst3ProcessData* data);

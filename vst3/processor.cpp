// The processor's four faces (component, audio processor, context requirements, connection
// point) and the operations behind them. The block itself is in process.cpp, state save and
// restore in processor_state.cpp.
#include "vst3/processor.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "vst3/classes.h"
#include "vst3/factory.h"
#include "vst3/text.h"

namespace {

// Face pointer to object: each face is one table pointer at a fixed position.
PluginProcessor* from_face(void* face, int32_t position) {
  return reinterpret_cast<PluginProcessor*>(static_cast<char*>(face) - position * sizeof(void*));
}

void* face_of(PluginProcessor* p, int32_t position) { return reinterpret_cast<char*>(p) + position * sizeof(void*); }

// ---- FUnknown, shared by the four faces [any host thread; the host serialises the count] ----

vst3_result query_interface(PluginProcessor* p, const uint8_t* iid, void** obj) {
  if (!obj) return VST3_INVALID_ARGUMENT;
  struct Answer {
    const Vst3Uid* iid;
    int32_t face;
  };
  static const Answer kAnswers[] = {
      {&VST3_FUNKNOWN_IID, PROCESSOR_FACE_COMPONENT},
      {&VST3_IPLUGINBASE_IID, PROCESSOR_FACE_COMPONENT},
      {&VST3_ICOMPONENT_IID, PROCESSOR_FACE_COMPONENT},
      {&VST3_IAUDIOPROCESSOR_IID, PROCESSOR_FACE_AUDIO_PROCESSOR},
      {&VST3_IPROCESSCONTEXTREQUIREMENTS_IID, PROCESSOR_FACE_CONTEXT_REQUIREMENTS},
      {&VST3_ICONNECTIONPOINT_IID, PROCESSOR_FACE_CONNECTION_POINT},
  };
  for (const Answer& a : kAnswers) {
    if (iid && vst3_uid_equal(iid, *a.iid)) {
      ++p->reference_count;
      *obj = face_of(p, a.face);
      return VST3_OK;
    }
  }
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}

uint32_t add_ref(PluginProcessor* p) { return static_cast<uint32_t>(++p->reference_count); }

// The last release frees the object without calling terminate.
uint32_t release(PluginProcessor* p) {
  const int32_t left = --p->reference_count;
  if (left == 0) {
    p->~PluginProcessor();
    free(p);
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

PluginProcessor* component(void* self) { return from_face(self, PROCESSOR_FACE_COMPONENT); }
PluginProcessor* audio(void* self) { return from_face(self, PROCESSOR_FACE_AUDIO_PROCESSOR); }

// ---- IPluginBase [host main thread] ----

// Sets the processor up with the default parameter values. [host main thread]
vst3_result VST3_API processor_initialize(void* self, Vst3Unknown* context) {
  PluginProcessor* p = component(self);
  if (p->host_context) return VST3_FALSE;
  p->host_context = context;
  engine_init(&p->engine);
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    p->latest_values[i] = static_cast<float>(param_input_ranges[i].def);
    processor_set_engine(p, i, p->latest_values[i]);
    p->staged_values[i] = p->latest_values[i];
  }
  values_lock_release(&p->values_lock);
  p->engine_synced = true;
  p->reload_staged = false;
  static const float kFirstReports[PARAM_OUTPUT_COUNT] = {50, 0, 0, 0};
  memcpy(p->last_reported, kFirstReports, sizeof kFirstReports);
  p->setup_sample_rate = 0;
  p->engine.sample_rate = 0;
  p->engine_sample_rate = 0;
  p->processing_enabled = false;
  p->input_bus_active = false;
  p->output_bus_active = false;
  return VST3_OK;
}

// [host main thread]
vst3_result VST3_API processor_terminate(void* self) {
  component(self)->host_context = nullptr;
  return VST3_OK;
}

// ---- IComponent [host main thread] ----

vst3_result VST3_API processor_get_controller_class_id(void*, uint8_t* class_id) {
  if (!class_id) return VST3_FALSE;
  memcpy(class_id, VST3_CONTROLLER_CID.bytes, 16);
  return VST3_OK;
}

vst3_result VST3_API processor_set_io_mode(void*, int32_t) { return VST3_NOT_IMPLEMENTED; }

bool is_audio_bus(int32_t media_type, int32_t direction, int32_t index) {
  return media_type == VST3_MEDIA_AUDIO && index == 0 &&
         (direction == VST3_DIRECTION_INPUT || direction == VST3_DIRECTION_OUTPUT);
}

// The event input: the way a host brings a MIDI expression pedal, which the controller's
// MIDI mapping turns into the position parameter itself. Its events are never read: a host
// delivers the mapped controllers as parameter changes.
bool is_event_bus(int32_t media_type, int32_t direction, int32_t index) {
  return media_type == VST3_MEDIA_EVENT && direction == VST3_DIRECTION_INPUT && index == 0;
}

int32_t VST3_API processor_get_bus_count(void*, int32_t media_type, int32_t direction) {
  return is_audio_bus(media_type, direction, 0) || is_event_bus(media_type, direction, 0) ? 1 : 0;
}

vst3_result VST3_API processor_get_bus_info(void*, int32_t media_type, int32_t direction, int32_t index,
                                            Vst3BusInfo* bus) {
  const bool audio = is_audio_bus(media_type, direction, index);
  if ((!audio && !is_event_bus(media_type, direction, index)) || !bus) return VST3_INVALID_ARGUMENT;
  memset(bus, 0, sizeof *bus);
  bus->media_type = media_type;
  bus->direction = direction;
  bus->channel_count = audio ? 1 : 16;  // an event bus counts MIDI channels
  vst3_utf16_from_utf8(bus->name, 128, !audio ? "MIDI In" : direction == VST3_DIRECTION_INPUT ? "Input" : "Output");
  bus->bus_type = VST3_BUS_MAIN;
  bus->flags = VST3_BUS_DEFAULT_ACTIVE;
  return VST3_OK;
}

vst3_result VST3_API processor_get_routing_info(void*, Vst3RoutingInfo*, Vst3RoutingInfo*) {
  return VST3_NOT_IMPLEMENTED;
}

// Takes effect at the next setActive(true). [host main thread]
vst3_result VST3_API processor_activate_bus(void* self, int32_t media_type, int32_t direction, int32_t index,
                                            vst3_bool state) {
  if (is_event_bus(media_type, direction, index)) return VST3_OK;  // changes nothing of the processing
  if (!is_audio_bus(media_type, direction, index)) return VST3_INVALID_ARGUMENT;
  PluginProcessor* p = component(self);
  (direction == VST3_DIRECTION_INPUT ? p->input_bus_active : p->output_bus_active) = state != 0;
  return VST3_OK;
}

// Activation resets the engine at the setup rate and forces the transport to be re-applied.
// Without a usable rate from setupProcessing the engine cannot run, so processing stays off
// (blocks give silence) until the host sets one. [host main thread]
vst3_result VST3_API processor_set_active(void* self, vst3_bool state) {
  PluginProcessor* p = component(self);
  if (!state) return VST3_OK;
  if (!(p->setup_sample_rate > 0)) {
    p->processing_enabled = false;
    return VST3_OK;
  }
  p->processing_enabled = p->input_bus_active && p->output_bus_active;
  engine_set_sample_rate(&p->engine, p->setup_sample_rate);
  engine_reset(&p->engine);
  p->engine_sample_rate = p->setup_sample_rate;
  p->transport_resync = true;
  p->transport.valid = 0;
  return VST3_OK;
}

vst3_result VST3_API processor_set_state_face(void* self, Vst3Stream* stream) {
  return processor_set_state(component(self), stream);
}
vst3_result VST3_API processor_get_state_face(void* self, Vst3Stream* stream) {
  return processor_get_state(component(self), stream);
}

// ---- IAudioProcessor [host main thread, except process: audio thread] ----

vst3_result VST3_API processor_set_bus_arrangements(void*, vst3_speaker_arrangement* inputs, int32_t num_ins,
                                                    vst3_speaker_arrangement* outputs, int32_t num_outs) {
  if (num_ins < 0 || num_outs < 0) return VST3_INVALID_ARGUMENT;
  if (num_ins == 1 && num_outs == 1 && inputs && outputs && inputs[0] == VST3_SPEAKER_MONO &&
      outputs[0] == VST3_SPEAKER_MONO) {
    return VST3_OK;
  }
  return VST3_FALSE;
}

vst3_result VST3_API processor_get_bus_arrangement(void*, int32_t direction, int32_t index,
                                                   vst3_speaker_arrangement* arrangement) {
  if (!is_audio_bus(VST3_MEDIA_AUDIO, direction, index) || !arrangement) return VST3_INVALID_ARGUMENT;
  *arrangement = VST3_SPEAKER_MONO;
  return VST3_OK;
}

vst3_result VST3_API processor_can_process_sample_size(void*, int32_t size) {
  return size == VST3_SAMPLE_32 ? VST3_OK : VST3_NOT_IMPLEMENTED;
}

uint32_t VST3_API processor_get_latency_samples(void*) { return 0; }

// Only the rate is used. A rate the engine does not support (engine.h: 8 kHz to 768 kHz; NaN,
// infinities, zero and negative rates included) is refused with nothing changed, so the last
// accepted rate stays in force. [host main thread]
vst3_result VST3_API processor_setup_processing(void* self, Vst3ProcessSetup* setup) {
  if (!setup) return VST3_INVALID_ARGUMENT;
  if (!engine_sample_rate_supported(setup->sample_rate)) return VST3_FALSE;
  audio(self)->setup_sample_rate = static_cast<float>(setup->sample_rate);
  return VST3_OK;
}

vst3_result VST3_API processor_set_processing(void*, vst3_bool) { return VST3_NOT_IMPLEMENTED; }

// Always VST3_OK: a block without buffers simply processes nothing.
vst3_result VST3_API processor_process_face(void* self, Vst3ProcessData* data) {
  if (data) processor_process(audio(self), data);
  return VST3_OK;
}

uint32_t VST3_API processor_get_tail_samples(void*) { return 0; }

// ---- IProcessContextRequirements [any thread] ----

// No field is requested: the processor takes whatever the host sends.
uint32_t VST3_API processor_get_process_context_requirements(void*) { return 0; }

// ---- IConnectionPoint [host main thread]: accepted and ignored; values reach the controller
// through the host.

vst3_result VST3_API processor_connect(void*, void* other) { return other ? VST3_OK : VST3_INVALID_ARGUMENT; }
vst3_result VST3_API processor_disconnect(void*, void*) { return VST3_OK; }
vst3_result VST3_API processor_notify(void*, void*) { return VST3_OK; }

const Vst3ComponentTable kComponentTable = {
    face_query_interface<PROCESSOR_FACE_COMPONENT>,  // 0 queryInterface
    face_add_ref<PROCESSOR_FACE_COMPONENT>,          // 1 addRef
    face_release<PROCESSOR_FACE_COMPONENT>,          // 2 release
    processor_initialize,                            // 3 initialize
    processor_terminate,                             // 4 terminate
    processor_get_controller_class_id,               // 5 getControllerClassId
    processor_set_io_mode,                           // 6 setIoMode
    processor_get_bus_count,                         // 7 getBusCount
    processor_get_bus_info,                          // 8 getBusInfo
    processor_get_routing_info,                      // 9 getRoutingInfo
    processor_activate_bus,                          // 10 activateBus
    processor_set_active,                            // 11 setActive
    processor_set_state_face,                        // 12 setState
    processor_get_state_face,                        // 13 getState
};

const Vst3AudioProcessorTable kAudioProcessorTable = {
    face_query_interface<PROCESSOR_FACE_AUDIO_PROCESSOR>,  // 0 queryInterface
    face_add_ref<PROCESSOR_FACE_AUDIO_PROCESSOR>,          // 1 addRef
    face_release<PROCESSOR_FACE_AUDIO_PROCESSOR>,          // 2 release
    processor_set_bus_arrangements,                        // 3 setBusArrangements
    processor_get_bus_arrangement,                         // 4 getBusArrangement
    processor_can_process_sample_size,                     // 5 canProcessSampleSize
    processor_get_latency_samples,                         // 6 getLatencySamples
    processor_setup_processing,                            // 7 setupProcessing
    processor_set_processing,                              // 8 setProcessing
    processor_process_face,                                // 9 process
    processor_get_tail_samples,                            // 10 getTailSamples
};

const Vst3ProcessContextRequirementsTable kContextRequirementsTable = {
    face_query_interface<PROCESSOR_FACE_CONTEXT_REQUIREMENTS>,  // 0 queryInterface
    face_add_ref<PROCESSOR_FACE_CONTEXT_REQUIREMENTS>,          // 1 addRef
    face_release<PROCESSOR_FACE_CONTEXT_REQUIREMENTS>,          // 2 release
    processor_get_process_context_requirements,                 // 3 getProcessContextRequirements
};

const Vst3ConnectionPointTable kConnectionPointTable = {
    face_query_interface<PROCESSOR_FACE_CONNECTION_POINT>,  // 0 queryInterface
    face_add_ref<PROCESSOR_FACE_CONNECTION_POINT>,          // 1 addRef
    face_release<PROCESSOR_FACE_CONNECTION_POINT>,          // 2 release
    processor_connect,                                      // 3 connect
    processor_disconnect,                                   // 4 disconnect
    processor_notify,                                       // 5 notify
};

}  // namespace

static_assert(offsetof(PluginProcessor, audio_processor) == PROCESSOR_FACE_AUDIO_PROCESSOR * sizeof(void*));
static_assert(offsetof(PluginProcessor, context_requirements) == PROCESSOR_FACE_CONTEXT_REQUIREMENTS * sizeof(void*));
static_assert(offsetof(PluginProcessor, connection_point) == PROCESSOR_FACE_CONNECTION_POINT * sizeof(void*));

// The factory's constructor: tables set, one reference, not initialised. [host main thread]
void* processor_create() {
  void* memory = calloc(1, sizeof(PluginProcessor));
  if (!memory) return nullptr;
  PluginProcessor* p = new (memory) PluginProcessor();
  p->component = &kComponentTable;
  p->audio_processor = &kAudioProcessorTable;
  p->context_requirements = &kContextRequirementsTable;
  p->connection_point = &kConnectionPointTable;
  p->reference_count = 1;
  p->host_context = nullptr;
  return face_of(p, PROCESSOR_FACE_COMPONENT);
}

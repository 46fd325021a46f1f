// Our declarations of the processor side of the format: the component, the audio processor,
// the process-context requirements and the connection point, with the records they exchange.
// No packing pragma: the natural layouts are the format's on both 64-bit targets, padding
// holes included.
#pragma once

#include "vst3/vst3_base.h"
#include "vst3/vst3_stream.h"

enum : int32_t {
  VST3_MEDIA_AUDIO = 0,
  VST3_MEDIA_EVENT = 1,
  VST3_DIRECTION_INPUT = 0,
  VST3_DIRECTION_OUTPUT = 1,
  VST3_BUS_MAIN = 0,
  VST3_BUS_AUX = 1,
  VST3_BUS_DEFAULT_ACTIVE = 0x1,
  VST3_SAMPLE_32 = 0,
  VST3_SAMPLE_64 = 1,
};

inline constexpr vst3_speaker_arrangement VST3_SPEAKER_MONO = 0x80000;  // kSpeakerM, bit 19
inline constexpr vst3_speaker_arrangement VST3_SPEAKER_STEREO = 0x3;    // left | right

// ProcessContext.state bits.
enum : uint32_t {
  VST3_CONTEXT_PLAYING = 1u << 1,
  VST3_CONTEXT_PROJECT_TIME_MUSIC_VALID = 1u << 9,
  VST3_CONTEXT_TEMPO_VALID = 1u << 10,
  VST3_CONTEXT_TIME_SIG_VALID = 1u << 13,
};

// BusInfo: 276 bytes.
struct Vst3BusInfo {
  int32_t media_type;
  int32_t direction;
  int32_t channel_count;
  vst3_char16 name[128];
  int32_t bus_type;
  uint32_t flags;
};

// RoutingInfo: 12 bytes.
struct Vst3RoutingInfo {
  int32_t media_type;
  int32_t bus_index;
  int32_t channel;
};

// ProcessSetup: 24 bytes.
struct Vst3ProcessSetup {
  int32_t process_mode;
  int32_t symbolic_sample_size;
  int32_t max_samples_per_block;
  double sample_rate;  // Hz
};

// AudioBusBuffers: 24 bytes; one per bus, channel pointers by sample size.
struct Vst3AudioBusBuffers {
  int32_t num_channels;
  uint64_t silence_flags;  // bit n: channel n is all zeros
  union {
    float** channel_buffers32;
    double** channel_buffers64;
  };
};

struct Vst3Chord {
  uint8_t key_note;
  uint8_t root_note;
  int16_t chord_mask;
};

struct Vst3FrameRate {
  uint32_t frames_per_second;
  uint32_t flags;
};

// ProcessContext: 112 bytes; the host's transport for one block.
struct Vst3ProcessContext {
  uint32_t state;  // VST3_CONTEXT_* bits
  double sample_rate;
  int64_t project_time_samples;
  int64_t system_time;
  int64_t continuous_time_samples;
  double project_time_music;  // quarter notes
  double bar_position_music;
  double cycle_start_music;
  double cycle_end_music;
  double tempo;  // BPM
  int32_t time_sig_numerator;
  int32_t time_sig_denominator;
  Vst3Chord chord;
  int32_t smpte_offset_subframes;
  Vst3FrameRate frame_rate;
  int32_t samples_to_next_clock;
};

struct Vst3EventList;

// ProcessData: 80 bytes. Any pointer may be null.
struct Vst3ProcessData {
  int32_t process_mode;
  int32_t symbolic_sample_size;
  int32_t num_samples;
  int32_t num_inputs;   // audio input buses
  int32_t num_outputs;  // audio output buses
  Vst3AudioBusBuffers* inputs;
  Vst3AudioBusBuffers* outputs;
  Vst3ParameterChanges* input_parameter_changes;
  Vst3ParameterChanges* output_parameter_changes;
  Vst3EventList* input_events;
  Vst3EventList* output_events;
  Vst3ProcessContext* process_context;
};

// IComponent: IPluginBase, then slots 5 to 13. TUID outputs are 16 bytes.
struct Vst3ComponentTable {
  VST3_UNKNOWN_SLOTS
  VST3_PLUGIN_BASE_SLOTS
  vst3_result(VST3_API* get_controller_class_id)(void* self, uint8_t* class_id);
  vst3_result(VST3_API* set_io_mode)(void* self, int32_t mode);
  int32_t(VST3_API* get_bus_count)(void* self, int32_t media_type, int32_t direction);
  vst3_result(VST3_API* get_bus_info)(void* self, int32_t media_type, int32_t direction, int32_t index, Vst3BusInfo* bus);
  vst3_result(VST3_API* get_routing_info)(void* self, Vst3RoutingInfo* in_info, Vst3RoutingInfo* out_info);
  vst3_result(VST3_API* activate_bus)(void* self, int32_t media_type, int32_t direction, int32_t index, vst3_bool state);
  vst3_result(VST3_API* set_active)(void* self, vst3_bool state);
  vst3_result(VST3_API* set_state)(void* self, Vst3Stream* state);
  vst3_result(VST3_API* get_state)(void* self, Vst3Stream* state);
};
inline constexpr Vst3Uid VST3_ICOMPONENT_IID = vst3_uid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);

// IAudioProcessor: slots 3 to 10 after FUnknown.
struct Vst3AudioProcessorTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* set_bus_arrangements)(void* self, vst3_speaker_arrangement* inputs, int32_t num_ins,
                                               vst3_speaker_arrangement* outputs, int32_t num_outs);
  vst3_result(VST3_API* get_bus_arrangement)(void* self, int32_t direction, int32_t index, vst3_speaker_arrangement* arr);
  vst3_result(VST3_API* can_process_sample_size)(void* self, int32_t symbolic_sample_size);
  uint32_t(VST3_API* get_latency_samples)(void* self);
  vst3_result(VST3_API* setup_processing)(void* self, Vst3ProcessSetup* setup);
  vst3_result(VST3_API* set_processing)(void* self, vst3_bool state);
  vst3_result(VST3_API* process)(void* self, Vst3ProcessData* data);
  uint32_t(VST3_API* get_tail_samples)(void* self);
};
inline constexpr Vst3Uid VST3_IAUDIOPROCESSOR_IID = vst3_uid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

// IProcessContextRequirements: slot 3, a bit set of wanted context fields.
struct Vst3ProcessContextRequirementsTable {
  VST3_UNKNOWN_SLOTS
  uint32_t(VST3_API* get_process_context_requirements)(void* self);
};
inline constexpr Vst3Uid VST3_IPROCESSCONTEXTREQUIREMENTS_IID =
    vst3_uid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

// IConnectionPoint: slots 3 to 5, on the processor and on the controller.
struct Vst3ConnectionPointTable {
  VST3_UNKNOWN_SLOTS
  vst3_result(VST3_API* connect)(void* self, void* other);
  vst3_result(VST3_API* disconnect)(void* self, void* other);
  vst3_result(VST3_API* notify)(void* self, void* message);
};
inline constexpr Vst3Uid VST3_ICONNECTIONPOINT_IID = vst3_uid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

// Objects seen through one face.
struct Vst3Component {
  const Vst3ComponentTable* table;
};
struct Vst3AudioProcessor {
  const Vst3AudioProcessorTable* table;
};
struct Vst3ProcessContextRequirements {
  const Vst3ProcessContextRequirementsTable* table;
};
struct Vst3ConnectionPoint {
  const Vst3ConnectionPointTable* table;
};

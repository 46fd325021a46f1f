// Our own declarations of the CLAP 1.2 binary interface's core: versions, the entry point,
// the plug-in factory, the descriptor, host and plug-in objects, the process call and its
// events. Plain C records of data and function pointers with the platform's natural
// alignment (the interface packs nothing), checked field by field in tests/abi_layout_test.cpp.
// Only what this plug-in and its test host use is declared. Extensions are in clap_ext.h.
#pragma once

#include <cstdint>

// Every function pointer of the interface uses the C calling convention; on x86-64 there is
// only one, so this only documents the rule.
#if defined(_WIN32) || defined(__CYGWIN__)
#define CLAP_ABI __cdecl
#else
#define CLAP_ABI
#endif

// The entry symbol leaves the library; everything else stays inside (the build hides it).
#if defined(_WIN32)
#define CLAP_EXPORT __attribute__((dllexport))
#else
#define CLAP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// ---- Versions and sizes ----

// (The type carries a suffix: records name their member clap_version, which a C++ member
// may not share with the type it is declared with.)
struct clap_version_t {
  uint32_t major;     // incompatible changes; 0 was pre-release
  uint32_t minor;     // additions only
  uint32_t revision;  // fixes
};
// The interface revision these declarations follow.
inline constexpr clap_version_t CLAP_VERSION_VALUE = {1, 2, 10};
// Any 1.x side can talk to any other.
inline bool clap_version_is_compatible(clap_version_t v) { return v.major >= 1; }

inline constexpr uint32_t CLAP_NAME_SIZE = 256;   // display-name arrays
inline constexpr uint32_t CLAP_PATH_SIZE = 1024;  // module-path arrays ("A/B"), not file paths

using clap_id = uint32_t;
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

struct clap_plugin;
struct clap_host;

// ---- Entry point and factory ----

struct clap_plugin_entry {
  clap_version_t clap_version;                             // the plug-in's build of the interface
  bool(CLAP_ABI* init)(const char* plugin_path);         // first call; path of the .clap file
  void(CLAP_ABI* deinit)(void);                          // undoes init
  const void*(CLAP_ABI* get_factory)(const char* id);    // null when not provided
};

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_descriptor {
  clap_version_t clap_version;  // the plug-in's build of the interface
  const char* id;             // unique, reverse-DNS style; mandatory
  const char* name;           // mandatory
  const char* vendor;         // the rest may be blank
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;  // null-terminated keywords
};

struct clap_plugin_factory {
  uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory* factory);
  const clap_plugin_descriptor*(CLAP_ABI* get_plugin_descriptor)(const clap_plugin_factory* factory, uint32_t index);
  const clap_plugin*(CLAP_ABI* create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                              const char* plugin_id);
};

// ---- Host and plug-in objects ----

struct clap_host {
  clap_version_t clap_version;  // the host's build of the interface
  void* host_data;            // the host's own pointer
  const char* name;           // mandatory
  const char* vendor;
  const char* url;
  const char* version;        // mandatory
  const void*(CLAP_ABI* get_extension)(const clap_host* host, const char* extension_id);
  void(CLAP_ABI* request_restart)(const clap_host* host);
  void(CLAP_ABI* request_process)(const clap_host* host);
  void(CLAP_ABI* request_callback)(const clap_host* host);
};

struct clap_process;

struct clap_plugin {
  const clap_plugin_descriptor* desc;  // the descriptor it was created from
  void* plugin_data;                   // the plug-in's own pointer
  bool(CLAP_ABI* init)(const clap_plugin* plugin);
  void(CLAP_ABI* destroy)(const clap_plugin* plugin);
  bool(CLAP_ABI* activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                           uint32_t max_frames_count);
  void(CLAP_ABI* deactivate)(const clap_plugin* plugin);
  bool(CLAP_ABI* start_processing)(const clap_plugin* plugin);
  void(CLAP_ABI* stop_processing)(const clap_plugin* plugin);
  void(CLAP_ABI* reset)(const clap_plugin* plugin);
  int32_t(CLAP_ABI* process)(const clap_plugin* plugin, const clap_process* process);
  const void*(CLAP_ABI* get_extension)(const clap_plugin* plugin, const char* id);
  void(CLAP_ABI* on_main_thread)(const clap_plugin* plugin);
};

// ---- Events ----

struct clap_event_header {
  uint32_t size;      // the whole event in bytes, header included
  uint32_t time;      // sample offset in the block
  uint16_t space_id;  // the type is ours to read only in the core space
  uint16_t type;      // CLAP_EVENT_*
  uint32_t flags;     // CLAP_EVENT_IS_LIVE, CLAP_EVENT_DONT_RECORD
};

inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
inline constexpr uint32_t CLAP_EVENT_IS_LIVE = 1u << 0;
inline constexpr uint32_t CLAP_EVENT_DONT_RECORD = 1u << 1;

enum : uint16_t {
  CLAP_EVENT_NOTE_ON = 0,
  CLAP_EVENT_NOTE_OFF = 1,
  CLAP_EVENT_NOTE_CHOKE = 2,
  CLAP_EVENT_NOTE_END = 3,
  CLAP_EVENT_NOTE_EXPRESSION = 4,
  CLAP_EVENT_PARAM_VALUE = 5,
  CLAP_EVENT_PARAM_MOD = 6,
  CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
  CLAP_EVENT_PARAM_GESTURE_END = 8,
  CLAP_EVENT_TRANSPORT = 9,
  CLAP_EVENT_MIDI = 10,
  CLAP_EVENT_MIDI_SYSEX = 11,
  CLAP_EVENT_MIDI2 = 12,
};

// A parameter's new plain value; -1 in note_id, port_index, channel and key means "all".
struct clap_event_param_value {
  clap_event_header header;
  clap_id param_id;
  void* cookie;        // from the parameter's info, or null
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;        // plain value
};

// A modulation on top of a parameter's value: the effective value is value + amount.
struct clap_event_param_mod {
  clap_event_header header;
  clap_id param_id;
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double amount;       // plain delta
};

// The start or end of a user's gesture on one parameter.
struct clap_event_param_gesture {
  clap_event_header header;
  clap_id param_id;
};

// Fixed-point song times: value = round(factor * beats or seconds).
using clap_beattime = int64_t;
using clap_sectime = int64_t;
inline constexpr double CLAP_BEATTIME_FACTOR = 2147483648.0;
inline constexpr double CLAP_SECTIME_FACTOR = 2147483648.0;

enum : uint32_t {
  CLAP_TRANSPORT_HAS_TEMPO = 1u << 0,
  CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1,
  CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2,
  CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3,
  CLAP_TRANSPORT_IS_PLAYING = 1u << 4,
  CLAP_TRANSPORT_IS_RECORDING = 1u << 5,
  CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6,
  CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7,
};

// The host's transport; a field means something only while its HAS_ flag is set.
struct clap_event_transport {
  clap_event_header header;
  uint32_t flags;                 // CLAP_TRANSPORT_*
  clap_beattime song_pos_beats;   // quarter notes
  clap_sectime song_pos_seconds;
  double tempo;                   // BPM
  double tempo_inc;               // per-sample tempo increment until the next transport event
  clap_beattime loop_start_beats;
  clap_beattime loop_end_beats;
  clap_sectime loop_start_seconds;
  clap_sectime loop_end_seconds;
  clap_beattime bar_start;        // start of the current bar
  int32_t bar_number;             // bar 0 at song position 0
  uint16_t tsig_num;
  uint16_t tsig_denom;
};

// One short MIDI 1.0 message.
struct clap_event_midi {
  clap_event_header header;
  uint16_t port_index;  // note port index
  uint8_t data[3];
};

struct clap_event_note {
  clap_event_header header;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double velocity;  // 0..1
};

// The host's list of a block's events, sorted by time.
struct clap_input_events {
  void* ctx;  // the list's owner
  uint32_t(CLAP_ABI* size)(const clap_input_events* list);
  const clap_event_header*(CLAP_ABI* get)(const clap_input_events* list, uint32_t index);
};

// Where the plug-in pushes its events, in time order; the receiver copies header.size bytes.
struct clap_output_events {
  void* ctx;
  bool(CLAP_ABI* try_push)(const clap_output_events* list, const clap_event_header* event);
};

// ---- Processing ----

struct clap_audio_buffer {
  float** data32;          // one pointer per channel (32-bit, always offered)
  double** data64;         // 64-bit, optional
  uint32_t channel_count;
  uint32_t latency;        // to or from the audio interface
  uint64_t constant_mask;  // bit i: channel i is constant (a hint only)
};

struct clap_process {
  int64_t steady_time;     // sample counter, -1 when unknown
  uint32_t frames_count;   // samples in the block
  const clap_event_transport* transport;  // state at sample 0; null: free-running host
  const clap_audio_buffer* audio_inputs;
  clap_audio_buffer* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const clap_input_events* in_events;
  const clap_output_events* out_events;
};

enum : int32_t {
  CLAP_PROCESS_ERROR = 0,
  CLAP_PROCESS_CONTINUE = 1,
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
  CLAP_PROCESS_TAIL = 3,
  CLAP_PROCESS_SLEEP = 4,
};

}  // extern "C"

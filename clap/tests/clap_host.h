// Our CLAP test host: loads the built .clap the way hosts do (dlopen or LoadLibrary, then the
// clap_entry record), offers a host record with the extensions a plug-in may ask for (thread
// check, log, params, state), and the lists and streams a host hands over. Event lists are
// filled before a block and hold their memory, so the allocation check sees only the plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "clap/clap_abi.h"
#include "clap/clap_ext.h"

// ---- The library ----

struct HostLibrary {
  void* handle;                     // dlopen handle or HMODULE
  const clap_plugin_entry* entry;   // the exported record
};

// The built .clap's path (Windows form under Wine).
const char* host_clap_path();
// Loads a library and finds clap_entry; does not call init. False when either fails.
bool host_library_load(HostLibrary* l, const char* path);
void host_library_unload(HostLibrary* l);
// The library loaded and initialised once for the whole test program, with its factory.
HostLibrary* host_shared_library();
const clap_plugin_factory* host_shared_factory();

// ---- The host record ----

struct ClapTestHost {
  clap_host host;                   // host_data points back here
  std::thread::id main_thread;      // the thread that made the host
  std::thread::id audio_thread;     // the thread tests process on (the main one unless set)
  std::vector<std::string> logs;    // what the plug-in logged, "severity: message"
  std::vector<uint32_t> rescans;    // params rescan flags, in order
  int flush_requests;               // params request_flush calls
  int restart_requests;
  int process_requests;
  int callback_requests;
  int dirty_marks;                  // state mark_dirty calls
  bool offer_extensions;            // false: get_extension answers null for everything
};
// A host on this thread, with every extension offered.
void clap_test_host_init(ClapTestHost* h);

// ---- An instance ----

struct TestPlugin {
  const clap_plugin* plugin;
  const clap_plugin_params* params;
  const clap_plugin_state* state;
  const clap_plugin_audio_ports* audio_ports;
  const clap_plugin_note_ports* note_ports;
  const clap_plugin_latency* latency;
};
// Creates and initialises our plug-in from the shared library's factory and asks for its
// extensions. False when any step fails.
bool test_plugin_create(TestPlugin* t, ClapTestHost* h);
// Deactivates when active (per the flag) and destroys.
void test_plugin_destroy(TestPlugin* t, bool active);

// ---- Event lists ----

// Input events: filled before a block, sorted as added (tests add them in time order unless
// they test disorder). Events are stored by value, each at an 8-byte aligned offset.
struct InputEvents {
  clap_input_events face;
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> offsets;
};
void input_events_init(InputEvents* e);
void input_events_clear(InputEvents* e);
// Copies size bytes of an event.
void input_events_add(InputEvents* e, const void* event, uint32_t size);
// The usual events, addressed to all voices (-1), in the core space.
void input_events_value(InputEvents* e, uint32_t time, clap_id id, double value);
void input_events_mod(InputEvents* e, uint32_t time, clap_id id, double amount);
void input_events_midi(InputEvents* e, uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);

// Output events: a fixed capacity of bytes, taken only while there is room.
struct OutputEvents {
  clap_output_events face;
  std::vector<uint8_t> bytes;      // capacity reserved at init
  std::vector<uint32_t> offsets;   // capacity reserved at init
  uint32_t capacity;               // events it takes; beyond, try_push gives false
};
void output_events_init(OutputEvents* e, uint32_t capacity = 256);
void output_events_clear(OutputEvents* e);
const clap_event_header* output_events_get(const OutputEvents* e, uint32_t index);
// The last PARAM_VALUE event for id, or null.
const clap_event_param_value* output_events_last_value(const OutputEvents* e, clap_id id);

// ---- Streams ----

struct OutStream {
  clap_ostream face;
  std::vector<uint8_t> bytes;
  uint64_t max_per_call;   // the host takes at most this many bytes per call
  int64_t fail_after;      // after this many bytes in total every call gives -1 (-1: never)
  int calls;
};
void out_stream_init(OutStream* s, uint64_t max_per_call = UINT64_MAX);

struct InStream {
  clap_istream face;
  std::vector<uint8_t> bytes;
  uint64_t position;
  uint64_t max_per_call;   // at most this many bytes per call
  int64_t fail_at;         // at this position a call gives -1 (-1: never)
  bool lie;                // each call claims one byte more than it gave
  int calls;
};
void in_stream_init(InStream* s, const std::vector<uint8_t>& bytes, uint64_t max_per_call = UINT64_MAX);

// ---- A block ----

// One mono block's buffers and process record over them (in and out separate, or in place).
struct Block {
  std::vector<float> in, out;
  float* in_channels[1];
  float* out_channels[1];
  clap_audio_buffer input, output;
  clap_process process;
};
void block_init(Block* b, uint32_t frames, bool in_place = false);
// The process record's events and transport (either may be null).
void block_set_events(Block* b, const InputEvents* in, const OutputEvents* out);

// A transport rolling at a tempo from a song position in quarter notes, 4/4.
clap_event_transport transport_at(double tempo, double beats, bool playing);

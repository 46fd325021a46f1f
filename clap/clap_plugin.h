// The CLAP plug-in instance: one record behind the clap_plugin face the host holds, the engine
// embedded in it, and what the parameters, state, MIDI pedal and editor share.
//
// Threads. The host's main thread creates, activates and destroys the instance, and calls the
// parameter, state and editor functions. One audio thread at a time processes (process, and
// flush while active); while inactive, flush runs on the main thread instead, never at the same
// time as a block. The "audio side" below means whichever of the two is running the engine:
// it alone owns the engine, values, mods, the transport and the pedal.
//
// Hand-overs, all lock-free for the audio side:
//   - shown[]: the latest value of each of the 36 parameters, written by the audio side after
//     every change and read by get_value, state saves and the editor (through
//     clap_plugin_shown_value, which prefers a restore the audio side has not taken yet);
//   - pedal_in_control: whether the MIDI pedal set the position last, written by the audio side
//     and shown by the editor as its status value (clap_plugin_shown_value again);
//   - a restored state: the main thread stages 32 values under values_lock and raises
//     reload_pending; the audio side takes them at its next block or flush if one try of the
//     lock succeeds (else at the one after);
//   - the editor's gestures: a bounded single-producer queue from the main thread to the
//     audio side, which applies them and reports them to the host as output events.
#pragma once

#include <atomic>
#include <cstdint>

#include "clap/clap_abi.h"
#include "clap/clap_ext.h"
#include "dsp/engine.h"
#include "dsp/pedal.h"
#include "platform/realtime.h"

struct ClapGui;  // the editor (clap_gui*.cpp); null while none is open

// One editor gesture on its way to the host: kind 0 begin, 1 value, 2 end.
struct ClapGesture {
  uint32_t index;  // parameter 0..31
  int32_t kind;    // CLAP_GESTURE_*
  float value;     // plain value (kind 1)
};
enum : int32_t { CLAP_GESTURE_BEGIN = 0, CLAP_GESTURE_VALUE = 1, CLAP_GESTURE_END = 2 };

// Room for a fast drag between two blocks; a gesture that finds it full is dropped (its value
// still reaches the engine at the next gesture that fits, or through the host).
inline constexpr uint32_t CLAP_GESTURE_QUEUE_SIZE = 256;

struct ClapGestureQueue {
  ClapGesture items[CLAP_GESTURE_QUEUE_SIZE];  // ring of gestures
  std::atomic<uint32_t> head;                  // next to write [main thread]
  std::atomic<uint32_t> tail;                  // next to read [audio side]
};

struct ClapPlugin {
  clap_plugin face;          // what the host holds; face.plugin_data points back here
  const clap_host* host;     // valid until after destroy
  // The host's extensions, asked for once in init; each may be null.
  const clap_host_params* host_params;
  const clap_host_state* host_state;
  const clap_host_log* host_log;
  const clap_host_thread_check* host_thread_check;
  const clap_host_gui* host_gui;
  const clap_host_timer_support* host_timer_support;
  const clap_host_posix_fd_support* host_posix_fd_support;
  ClapGui* gui;              // the open editor, or null [main thread]
  bool initialised;          // init succeeded [main thread]
  bool active;               // between activate and deactivate [main thread]
  std::atomic<bool> processing;  // between start_processing and stop_processing
  float sample_rate;         // rate of the current or last activation, Hz; 0 before [main thread]

  // ---- The audio side's own ----
  Engine engine;                       // embedded
  float values[PARAM_INPUT_COUNT];     // each input's plain value as the host or editor last set it
  double mods[PARAM_INPUT_COUNT];      // each input's modulation amount (plain delta), 0 without
  TransportInfo transport;             // host transport as last seen
  bool transport_resync;               // apply the transport at the next block even unchanged
  bool restart_pending;                // the engine comes to rest at the next block (activate, reset)
  PedalMidi pedal_midi;                // the MIDI pedal reader's memory
  PedalGlide pedal_glide;              // the pedal's zipper-free spreading of its steps
  bool pedal_moved;                    // the MIDI pedal set the position this block: tell the host
  float last_reported[PARAM_OUTPUT_COUNT];  // outputs' values last sent to the host

  // ---- Shared, see above ----
  std::atomic<float> shown[PARAM_COUNT];    // latest value of each parameter
  std::atomic<bool> pedal_in_control;       // the MIDI pedal set the position last, not the
                                            // host, the editor or a restored state
  values_lock_t values_lock;                // guards staged_values and reload_pending's raising
  float staged_values[PARAM_INPUT_COUNT];   // a restored state's values [under values_lock]
  std::atomic<bool> reload_pending;         // staged_values wait for the audio side
  ClapGestureQueue gestures;                // editor to host
};

// The record behind a host's plug-in pointer. [any thread]
inline ClapPlugin* clap_plugin_from(const clap_plugin* face) { return static_cast<ClapPlugin*>(face->plugin_data); }

// ---- For the editor [main thread unless said] ----

// The latest value of parameter 0..35: inputs as the host, the editor or a restored state last
// set them (unmodulated), outputs from the last block; at EDITOR_STATUS_MIDI_PEDAL (36) 1 while
// the MIDI pedal set the position last, else 0 (not a parameter: the host never sees it). 0 for
// any other index. [main thread]
float clap_plugin_shown_value(const ClapPlugin* p, uint32_t index);

// An editor gesture on input 0..31 (kind 0 begin, 1 value, 2 end): queued for the host as
// GESTURE_BEGIN / PARAM_VALUE / GESTURE_END at the next block or flush (asking the host for a
// flush when not processing), and applied to the engine there too. Other indices, other kinds
// and values that are not numbers are ignored; values are conditioned to the range.
void clap_plugin_gesture(ClapPlugin* p, uint32_t index, int kind, float value);

// ---- Between the plug-in's files ----

// The descriptor and the instance's construction (clap_entry.cpp, clap_plugin.cpp).
extern const clap_plugin_descriptor clap_yawpa_descriptor;
const clap_plugin* clap_plugin_create(const clap_host* host);

// The folder the .clap file was loaded from, as clap_entry.init learned it ("" before).
// [any thread after init]
const char* clap_plugin_folder();

// The extensions' records (clap_params.cpp, clap_state.cpp).
extern const clap_plugin_params clap_yawpa_params;
extern const clap_plugin_state clap_yawpa_state;

// Whether input index accepts modulation (clap_params.cpp). [any thread]
bool clap_param_is_modulatable(uint32_t index);

// Sets input index's value and hands value + modulation to the engine; records it in shown.
// [audio side; realtime-safe]
void clap_plugin_set_value(ClapPlugin* p, uint32_t index, float plain);

// Takes a restored state staged by the main thread, if one waits and the lock is free.
// [audio side; realtime-safe]
void clap_plugin_take_staged(ClapPlugin* p);

// Asks for the engine to come to rest at the start of the next block, once that block has
// taken a restored state and the editor's gestures. Until a block has sounded, every value that
// arrives (a host's state, a flush, the editor) is where the engine starts, not a point it
// glides to from the defaults: a project that opens plays as saved from its first sample.
// [audio side, or the main thread while inactive; realtime-safe]
void clap_plugin_restart(ClapPlugin* p);

// Applies the input events of a flush (all at once, no audio) and pushes the gestures and
// changed values to out (either may be null). [audio side; realtime-safe]
void clap_plugin_flush(ClapPlugin* p, const clap_input_events* in, const clap_output_events* out);

// One block. [audio thread; realtime-safe]
int32_t clap_plugin_process(ClapPlugin* p, const clap_process* process);

// Debug builds check the thread of every call against the host's thread check, where offered,
// and log a host misbehaving; release builds check nothing. [the thread being checked]
#ifndef NDEBUG
void clap_plugin_check_main_thread(const ClapPlugin* p, const char* function);
void clap_plugin_check_audio_thread(const ClapPlugin* p, const char* function);
#define CLAP_CHECK_MAIN_THREAD(p) clap_plugin_check_main_thread((p), __func__)
#define CLAP_CHECK_AUDIO_THREAD(p) clap_plugin_check_audio_thread((p), __func__)
#else
#define CLAP_CHECK_MAIN_THREAD(p) ((void)0)
#define CLAP_CHECK_AUDIO_THREAD(p) ((void)0)
#endif

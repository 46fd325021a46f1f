// The LV2 plug-in instance, `Lv2Plugin`, and the functions of its descriptor.
//
// How the pieces fit: the host finds the descriptor through lv2_descriptor (lv2_entry.cpp),
// instantiates an Lv2Plugin (which embeds one Engine), connects its 40 ports (lv2_ports.h),
// activates it and calls run once per block. run reads the control ports, turns time:Position
// events into the engine's TransportInfo (lv2_transport.h), reads a MIDI pedal's controllers
// (lv2_pedal.h) and processes the mono block, in pieces where the pedal moves inside it. The
// state interface (lv2_state.h) saves and restores the 32 parameter values from another
// thread; the two threads meet only in the parameter hand-over below.
//
// The parameter hand-over. The audio thread owns `latest_values` (what the ports said last)
// and the transport. `staged_values`, `engine_synced`, `reload_staged` and the engine's own
// parameter values are guarded by `values_lock`; block processing never writes the engine's
// values or its sample rate, so a save may copy them under the lock while a block runs. The
// state side takes the lock by spinning and always clears `engine_synced` while holding it;
// run only ever tries the lock once, and when it is busy it records port changes in
// `latest_values` and processes with the engine's previous parameters. The first later block
// that gets the lock sees `engine_synced` false and brings the engine in line: with the
// restored set when `reload_staged`, else with every port change it missed.
#pragma once

#include <cstdint>

#include <lv2/core/lv2.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>

#include "dsp/engine.h"
#include "lv2/lv2_pedal.h"
#include "lv2/lv2_ports.h"
#include "platform/realtime.h"
#include "yawpa_settings.h"

// The URIDs the plug-in needs, mapped once at instantiation (all 0 without a map).
struct Lv2Urids {
  LV2_URID atom_chunk;          // LV2_ATOM__Chunk: type of the state property
  LV2_URID state_data;          // <plug-in URI>#state_data: the state property key
  LV2_URID atom_blank;          // LV2_ATOM__Blank
  LV2_URID atom_object;         // LV2_ATOM__Object
  LV2_URID time_position;       // LV2_TIME__Position
  LV2_URID time_speed;          // LV2_TIME__speed
  LV2_URID time_bpm;            // LV2_TIME__beatsPerMinute
  LV2_URID time_beat;           // LV2_TIME__beat
  LV2_URID time_beats_per_bar;  // LV2_TIME__beatsPerBar
  LV2_URID time_beat_unit;      // LV2_TIME__beatUnit
  LV2_URID time_bar;            // LV2_TIME__bar
  LV2_URID time_bar_beat;       // LV2_TIME__barBeat
  LV2_URID midi_event;          // LV2_MIDI__MidiEvent: a pedal's controllers
};

struct Lv2Plugin {
  Engine engine;                            // includes the engine's 32 values and sample rate
  void* ports[LV2_PORT_COUNT];              // connected buffers, null until connected
  float latest_values[PARAM_INPUT_COUNT];   // last converted port values [audio thread]
  alignas(16) float port_seen[PARAM_INPUT_COUNT];  // raw port value latest_values came from;
                                            // NaN: none, convert the next one; any number
                                            // while unconnected [audio thread]
  const float* control_reads[PARAM_INPUT_COUNT];  // where run reads each control port: its
                                            // buffer, or its own port_seen while unconnected
  float staged_values[PARAM_INPUT_COUNT];   // handed to the engine, or restored and waiting
  values_lock_t values_lock;                // guards the staged values and the engine's values
  bool engine_synced;                       // false: the next locked block resynchronises
  bool reload_staged;                       // staged_values hold a restored state
  LV2_Log_Logger logger;                    // host log (may be null) with its level URIDs
  LV2_URID_Map* map;                        // host URID map, may be null
  Lv2Urids urids;                           // fixed at instantiation
  bool transport_resync;                    // apply the transport record on the next block
  TransportInfo transport;                  // engine transport record [audio thread]
  PedalMidi pedal_midi;                  // the MIDI pedal's last controller values [audio thread]
  PedalGlide pedal_glide;                // where the pedal is and the move it glides [audio thread]
  Lv2PedalMoves pedal_moves;                // this block's moves [audio thread]
  bool pedal_in_control;                    // the MIDI pedal set the position last; port 39
                                            // says so [audio thread]
};

// The state property: the plug-in URI followed by "#state_data".
inline constexpr char LV2_STATE_DATA_URI[] = YAWPA_LV2_URI "#state_data";

// The plug-in descriptor (URI, instantiate, connect_port, activate, run, no deactivate,
// cleanup, extension_data). [any thread; constant]
extern const LV2_Descriptor lv2_plugin_descriptor;

// Creates an instance: feature query (urid:map and log:log both optional; a missing map is
// logged and the instance works without transport and state), URIDs, the engine at the given
// rate with every parameter at its default, all ports unconnected. Null when out of memory,
// and null with a logged reason for a sample rate the engine does not support (outside
// ENGINE_MIN_SAMPLE_RATE_HZ..ENGINE_MAX_SAMPLE_RATE_HZ, or NaN).
// [host instantiation thread; allocates]
LV2_Handle lv2_plugin_instantiate(const LV2_Descriptor* descriptor, double sample_rate,
                                  const char* bundle_path, const LV2_Feature* const* features);

// Stores the buffer of ports 0..39; any other index is ignored. [audio or instantiation
// thread, never during run; realtime-safe]
void lv2_plugin_connect_port(LV2_Handle instance, uint32_t port, void* data);

// Rereads every control port (or the default of an unconnected one), hands all 32 values to
// the engine, resets it and forgets the transport. [host instantiation thread]
void lv2_plugin_activate(LV2_Handle instance);

// Processes one block of n samples. [audio thread; no allocation, no waiting, one lock try]
void lv2_plugin_run(LV2_Handle instance, uint32_t n);

// Frees the instance. [host instantiation thread]
void lv2_plugin_cleanup(LV2_Handle instance);

// The state interface for LV2_STATE__interface, null for anything else. [any thread]
const void* lv2_plugin_extension_data(const char* uri);

// Takes `values_lock` from a state thread (spinning, then yielding) and clears
// `engine_synced`, so the next block that gets the lock brings the engine in line.
// [state thread; never the audio thread]
void lv2_plugin_lock_for_state(Lv2Plugin* plugin);

// The LV2 instance: instantiate, connect_port, activate, run, cleanup.
#include "lv2/lv2_plugin.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <emmintrin.h>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2_util.h>
#include <lv2/midi/midi.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include "lv2/lv2_state.h"
#include "lv2/lv2_transport.h"
#include "yawpa_settings.h"

namespace {

Lv2Plugin* from_handle(LV2_Handle h) { return static_cast<Lv2Plugin*>(h); }


void map_urids(Lv2Plugin* self) {
  LV2_URID_Map* m = self->map;
  auto map = [m](const char* uri) { return m->map(m->handle, uri); };
  Lv2Urids& u = self->urids;
  u.atom_chunk = map(LV2_ATOM__Chunk);
  u.state_data = map(LV2_STATE_DATA_URI);
  u.atom_blank = map(LV2_ATOM__Blank);
  u.atom_object = map(LV2_ATOM__Object);
  u.time_position = map(LV2_TIME__Position);
  u.time_speed = map(LV2_TIME__speed);
  u.time_bpm = map(LV2_TIME__beatsPerMinute);
  u.time_beat = map(LV2_TIME__beat);
  u.time_beats_per_bar = map(LV2_TIME__beatsPerBar);
  u.time_beat_unit = map(LV2_TIME__beatUnit);
  u.time_bar = map(LV2_TIME__bar);
  u.time_bar_beat = map(LV2_TIME__barBeat);
  u.midi_event = map(LV2_MIDI__MidiEvent);
}

// The buffer of parameter p's control port, or null while it is not connected.
const float* control_port(const Lv2Plugin* self, uint32_t p) {
  return static_cast<const float*>(self->ports[LV2_PORT_FIRST_INPUT + p]);
}

// Differs, with a NaN on either side counting as different (so a NaN is never "settled").
bool differs(float a, float b) { return !(a == b); }

// Every port's next value is converted afresh, whatever it was before.
void forget_ports_seen(Lv2Plugin* self) {
  for (float& v : self->port_seen) v = std::numeric_limits<float>::quiet_NaN();
}

// A block that got the lock after a state call held it brings the engine in line: with the
// whole restored set, or with every port change it could only remember meanwhile.
void resync_engine(Lv2Plugin* self) {
  if (self->reload_staged) {
    for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
      self->latest_values[p] = self->staged_values[p];
      engine_set_parameter(&self->engine, p, self->staged_values[p]);
    }
    // The ports no longer say what latest_values hold: each one's value is heard again.
    forget_ports_seen(self);
    pedal_glide_stand(&self->pedal_glide, self->staged_values[PARAM_POSITION]);
    self->pedal_in_control = false;
  } else {
    for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
      if (!differs(self->latest_values[p], self->staged_values[p])) continue;
      self->staged_values[p] = self->latest_values[p];
      engine_set_parameter(&self->engine, p, self->latest_values[p]);
    }
  }
}

// Reads control port p; a changed value is always remembered, and reaches the engine (and
// the staged copy) only while we hold the lock. The conversion is a pure function of the raw
// value (a NaN keeps the previous value), so a port whose raw value compares equal to the one
// latest_values came from has nothing new to say; ±0 convert to values that compare equal too.
void read_control_port(Lv2Plugin* self, uint32_t p, bool locked) {
  const float* port = control_port(self, p);
  // Unconnected, it is read from its own port_seen, which must then compare equal to itself.
  if (!port) {
    self->port_seen[p] = 0.0f;
    return;
  }
  const float raw = *port;
  if (raw == self->port_seen[p]) return;
  self->port_seen[p] = raw;
  const float x = lv2_port_convert(p, raw, self->latest_values[p]);
  if (!differs(x, self->latest_values[p])) return;
  self->latest_values[p] = x;
  // The host moving the position port outdoes the MIDI pedal, until the pedal moves again.
  if (p == PARAM_POSITION) {
    pedal_glide_stand(&self->pedal_glide, x);
    self->pedal_in_control = false;
  }
  if (!locked) return;
  self->staged_values[p] = x;
  engine_set_parameter(&self->engine, p, x);
}

// One bit per control port g..g + 3 whose raw value does not compare equal to the one seen.
static_assert(PARAM_INPUT_COUNT == 32);
inline uint32_t ports_changed(const Lv2Plugin* self, uint32_t g) {
  const float* const* r = self->control_reads + g;
  const __m128 raw = _mm_setr_ps(*r[0], *r[1], *r[2], *r[3]);
  return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpneq_ps(raw, _mm_load_ps(self->port_seen + g)))) << g;
}

// Every control port, four at a time, and then only those whose raw value changed: most blocks
// change none, and then cost eight vector comparisons and one test, which matters in the work
// that precedes a block's first sample.
void read_control_ports(Lv2Plugin* self, bool locked) {
  uint32_t changed = 0;
  for (uint32_t g = 0; g < PARAM_INPUT_COUNT; g += 4) changed |= ports_changed(self, g);
  for (; changed; changed &= changed - 1) read_control_port(self, static_cast<uint32_t>(__builtin_ctz(changed)), locked);
}

// Hosts get each output within the range its port declares (the envelope, for one, can
// overshoot its nominal -1..1); the engine keeps its own values as they are.
inline void write_output(Lv2Plugin* self, uint32_t i, float x) {
  auto* port = static_cast<float*>(self->ports[LV2_PORT_FIRST_OUTPUT + i]);
  if (port) *port = lv2_output_clamp(i, x);
}

// Each value is read on its own, after the port before it is written: the block has only just
// stored them one by one, and one wide load of all four would wait for those stores to reach
// the cache.
static_assert(PARAM_OUTPUT_COUNT == 4);
void write_outputs(Lv2Plugin* self) {
  write_output(self, 0, self->engine.out_position);
  write_output(self, 1, self->engine.out_lfo_phase);
  write_output(self, 2, self->engine.out_lfo);
  write_output(self, 3, self->engine.out_env);
  if (auto* port = static_cast<float*>(self->ports[LV2_PORT_MIDI_PEDAL])) *port = self->pedal_in_control ? 1.0f : 0.0f;
}

// The pedal's position from a MIDI move, handed over as a port value is. [holder of values_lock]
void set_pedal(Lv2Plugin* self, float percent) {
  self->latest_values[PARAM_POSITION] = self->staged_values[PARAM_POSITION] = percent;
  engine_set_parameter(&self->engine, PARAM_POSITION, percent);
}

// A block in which the MIDI pedal moves, or still glides from a move before, runs in pieces:
// up to each move's offset, where its glide starts, and up to each step of the glide. Without
// the lock the engine's values may not change: the pedal then stands where the block's last
// move put it, which the next block that gets the lock hands over with the rest.
void run_pedal_block(Lv2Plugin* self, const float* in, float* out, uint32_t n, bool locked) {
  PedalGlide* g = &self->pedal_glide;
  const Lv2PedalMoves* m = &self->pedal_moves;
  if (!locked) {
    if (m->count > 0) pedal_glide_stand(g, m->percent[m->count - 1]);
    else pedal_glide_stand(g, g->to);
    self->latest_values[PARAM_POSITION] = g->now;
    engine_process(&self->engine, in, out, n);
    return;
  }
  uint32_t done = 0, k = 0;
  while (done < n) {
    while (k < m->count && m->offset[k] <= done) pedal_glide_start(g, m->percent[k++]);
    // The stretch ends at the next pedal event, if one comes before the glide's next step.
    const uint32_t until = k < m->count && m->offset[k] < n ? m->offset[k] : n;
    bool stepped = false;
    float position = 0;
    const uint32_t next = pedal_glide_stretch(g, done, until, &stepped, &position);
    if (stepped) set_pedal(self, position);
    engine_process(&self->engine, in + done, out + done, next - done);
    done = next;
  }
}

}  // namespace

LV2_Handle lv2_plugin_instantiate(const LV2_Descriptor*, double sample_rate, const char*,
                                  const LV2_Feature* const* features) {
  // Both features are optional: without a map only transport and state are unavailable.
  LV2_Log_Log* log = nullptr;
  LV2_URID_Map* map = nullptr;
  lv2_features_query(features, LV2_LOG__log, &log, false, LV2_URID__map, &map, false, nullptr);
  // The logger's level URIDs are 0 without a map; it then still reaches the host log (or
  // standard error), only without a level the host can recognise.
  LV2_Log_Logger logger;
  lv2_log_logger_init(&logger, map, log);
  // Far outside audio rates the formant bands ring to huge peaks, and a rate that is not a
  // number turns every coefficient into one; the engine never sees such a rate.
  if (!engine_sample_rate_supported(sample_rate)) {
    lv2_log_error(&logger, "Sample rate %g Hz is not supported (%g to %g Hz)\n", sample_rate,
                  ENGINE_MIN_SAMPLE_RATE_HZ, ENGINE_MAX_SAMPLE_RATE_HZ);
    return nullptr;
  }

  void* memory = std::malloc(sizeof(Lv2Plugin));
  if (!memory) return nullptr;
  Lv2Plugin* self = new (memory) Lv2Plugin{};
  self->logger = logger;
  if (!map) lv2_log_error(&self->logger, "Missing feature <%s>\n", LV2_URID__map);
  self->map = map;
  if (map) map_urids(self);

  engine_init(&self->engine);
  engine_set_sample_rate(&self->engine, static_cast<float>(sample_rate));
  // Parameters start at their defaults, so that a state saved before the first activation
  // holds sensible values.
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
    const float def = lv2_port_rows[p].def;
    self->latest_values[p] = self->staged_values[p] = def;
    engine_set_parameter(&self->engine, p, def);
  }
  forget_ports_seen(self);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) self->control_reads[p] = &self->port_seen[p];
  self->engine_synced = true;
  pedal_glide_stand(&self->pedal_glide, self->latest_values[PARAM_POSITION]);
  return self;
}

void lv2_plugin_connect_port(LV2_Handle instance, uint32_t port, void* data) {
  if (port >= LV2_PORT_COUNT) return;
  Lv2Plugin* self = from_handle(instance);
  self->ports[port] = data;
  if (port < LV2_PORT_FIRST_INPUT || port >= LV2_PORT_FIRST_INPUT + PARAM_INPUT_COUNT) return;
  const uint32_t p = port - LV2_PORT_FIRST_INPUT;
  // A port that was unconnected has said nothing yet: its first value is converted, whatever
  // its port_seen held meanwhile.
  if (data && self->control_reads[p] == &self->port_seen[p]) {
    self->port_seen[p] = std::numeric_limits<float>::quiet_NaN();
  }
  self->control_reads[p] = data ? static_cast<const float*>(data) : &self->port_seen[p];
}

void lv2_plugin_activate(LV2_Handle instance) {
  Lv2Plugin* self = from_handle(instance);
  // Activation and state calls are both on the host's instantiation side, but taking the lock
  // (instead of merely clearing it) keeps a concurrent save from copying a half-set engine.
  values_lock_acquire(&self->values_lock);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
    const float* port = control_port(self, p);
    // Defaults are engine values already: the bypass default 0 means not bypassed.
    // A NaN on the port keeps the value from before the activation.
    const float raw = port ? *port : std::numeric_limits<float>::quiet_NaN();
    const float x = port ? lv2_port_convert(p, raw, self->latest_values[p]) : lv2_port_rows[p].def;
    self->latest_values[p] = x;
    self->port_seen[p] = raw;
    engine_set_parameter(&self->engine, p, x);
  }
  std::memcpy(self->staged_values, self->latest_values, sizeof self->staged_values);
  self->engine_synced = true;
  self->reload_staged = false;
  engine_reset(&self->engine);
  pedal_glide_stand(&self->pedal_glide, self->latest_values[PARAM_POSITION]);
  self->pedal_midi = PedalMidi{};
  self->pedal_in_control = false;
  values_lock_release(&self->values_lock);
  // Nothing is known about the host's transport until it says something.
  self->transport_resync = true;
  self->transport.valid = 0;
  self->transport.changed = 0;
}

void lv2_plugin_run(LV2_Handle instance, uint32_t n) {
  Lv2Plugin* self = from_handle(instance);
  const uint32_t fp_saved = platform_fp_enter();

  const bool locked = values_lock_try(&self->values_lock);
  if (locked) {
    if (!self->engine_synced) resync_engine(self);
    self->engine_synced = true;
    self->reload_staged = false;
  }
  read_control_ports(self, locked);

  const auto* in = static_cast<const float*>(self->ports[LV2_PORT_AUDIO_IN]);
  auto* out = static_cast<float*>(self->ports[LV2_PORT_AUDIO_OUT]);
  // Audio ports are the host's duty to connect; a host that forgets one gets an untouched
  // buffer rather than a crash: the block still runs, with no samples.
  const uint32_t samples = (in && out) ? n : 0;
  const LV2_Atom_Sequence* events =
      self->map ? static_cast<const LV2_Atom_Sequence*>(self->ports[LV2_PORT_EVENTS]) : nullptr;
  lv2_pedal_read_block(&self->pedal_midi, self->urids.midi_event, events, samples, &self->pedal_moves);
  // The ports were read at the block's start, the pedal's events lie inside it: a move in this
  // block is the latest word on the position, whatever the port said.
  if (self->pedal_moves.count > 0) self->pedal_in_control = true;
  // A moving pedal changes the engine's position inside the block: the lock is kept till its end.
  const bool pedal = samples > 0 && (self->pedal_moves.count > 0 || pedal_gliding(&self->pedal_glide));
  if (locked && !pedal) values_lock_release(&self->values_lock);

  lv2_transport_read(&self->transport, &self->urids, events);
  if (self->transport.changed != 0 || self->transport_resync) {
    engine_apply_transport(&self->engine, &self->transport);
    self->transport_resync = false;
  }

  if (pedal) {
    run_pedal_block(self, in, out, samples, locked);
    if (locked) values_lock_release(&self->values_lock);
  } else {
    engine_process(&self->engine, in, out, samples);
  }
  write_outputs(self);

  platform_fp_restore(fp_saved);
}

void lv2_plugin_cleanup(LV2_Handle instance) {
  Lv2Plugin* self = from_handle(instance);
  self->~Lv2Plugin();
  std::free(self);
}

const void* lv2_plugin_extension_data(const char* uri) {
  if (std::strcmp(uri, LV2_STATE__interface) == 0) return &lv2_state_interface;
  return nullptr;
}

void lv2_plugin_lock_for_state(Lv2Plugin* plugin) {
  values_lock_acquire(&plugin->values_lock);
  plugin->engine_synced = false;
}

const LV2_Descriptor lv2_plugin_descriptor = {
    YAWPA_LV2_URI,               // URI
    lv2_plugin_instantiate,      // instantiate
    lv2_plugin_connect_port,     // connect_port
    lv2_plugin_activate,         // activate
    lv2_plugin_run,              // run
    nullptr,                     // deactivate: nothing to undo
    lv2_plugin_cleanup,          // cleanup
    lv2_plugin_extension_data,   // extension_data
};

// One block, and the flush that carries the same events without audio. The order, for the
// engine's sake the same as the other formats': a restored state and the editor's gestures at
// offset 0, the engine brought to rest if activation or a reset asked for it, the transport at
// sample 0, then the host's events each at its own offset, the engine running the samples
// between them (split also at each step of a MIDI pedal's glide), and at the end the pedal's
// and the outputs' values for the host, all inside the flush-to-zero bracket.
//
// Every event is checked before it is read: a size too small for its type, another space, an
// unknown or read-only id, a value that is not a number, an address of one voice, all are
// skipped. Times out of order count where the block already is, times past its end at its last
// sample, as a MIDI event does in LV2.
//
// [audio side] Nothing here allocates, waits or calls the system: the values lock is tried once.

#include "clap/clap_plugin.h"
#include "dsp/host_transport.h"

namespace {

// Beyond this many events per block (a lying count) the rest are not looked at: a block must end.
constexpr uint32_t kMaxEventsPerBlock = 1u << 16;

bool is_finite(double x) { return x - x == 0; }

// The value the engine runs with: the parameter's own plus its modulation, in range.
float effective_value(const ClapPlugin* p, uint32_t index, float value) {
  if (p->mods[index] == 0) return value;
  return static_cast<float>(param_condition(index, static_cast<double>(value) + p->mods[index]));
}

void give_engine(ClapPlugin* p, uint32_t index) {
  engine_set_parameter(&p->engine, index, effective_value(p, index, p->values[index]));
}

// The position set by anything but the MIDI pedal (the host, the editor, a restored state):
// the pedal stands there and no longer has the position.
void stand_pedal(ClapPlugin* p, float plain) {
  pedal_glide_stand(&p->pedal_glide, plain);
  p->pedal_in_control.store(false, std::memory_order_relaxed);
}

// ---- Host events ----

// The input index of a parameter event's id, or false for an unknown or read-only one.
bool input_index(clap_id id, uint32_t* index) { return param_index_from_id(id, index) && *index < PARAM_INPUT_COUNT; }

void apply_param_value(ClapPlugin* p, const clap_event_header* h) {
  if (h->size < sizeof(clap_event_param_value)) return;
  const auto* e = reinterpret_cast<const clap_event_param_value*>(h);
  uint32_t index = 0;
  if (!input_index(e->param_id, &index) || !is_finite(e->value)) return;
  const float plain = static_cast<float>(param_condition(index, e->value));
  clap_plugin_set_value(p, index, plain);
  // The host moving the position outdoes the MIDI pedal, until the pedal moves again.
  if (index == PARAM_POSITION) stand_pedal(p, plain);
}

// A modulation addressed to one voice has nothing to act on in a mono effect.
void apply_param_mod(ClapPlugin* p, const clap_event_header* h) {
  if (h->size < sizeof(clap_event_param_mod)) return;
  const auto* e = reinterpret_cast<const clap_event_param_mod*>(h);
  uint32_t index = 0;
  if (!input_index(e->param_id, &index) || !clap_param_is_modulatable(index) || !is_finite(e->amount)) return;
  if (e->note_id >= 0 || e->key >= 0 || e->channel >= 0) return;
  p->mods[index] = e->amount;
  give_engine(p, index);
}

// CLAP's transport as the report the formats share; beats are fixed point, quarter notes.
void take_transport(ClapPlugin* p, const clap_event_transport* t) {
  HostTransport h{};
  if (t) {
    h.present = true;
    h.playing = (t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    h.has_tempo = (t->flags & CLAP_TRANSPORT_HAS_TEMPO) != 0;
    h.tempo = t->tempo;
    h.has_position = (t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0;
    h.position = static_cast<double>(t->song_pos_beats) / CLAP_BEATTIME_FACTOR;
    h.has_signature = (t->flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0;
    h.numerator = t->tsig_num;
    h.denominator = t->tsig_denom;
  }
  host_transport_update(&p->transport, &h);
  if (p->transport.changed || p->transport_resync) {
    engine_apply_transport(&p->engine, &p->transport);
    p->transport_resync = false;
  }
}

void apply_transport(ClapPlugin* p, const clap_event_header* h) {
  if (h->size < sizeof(clap_event_transport)) return;
  take_transport(p, reinterpret_cast<const clap_event_transport*>(h));
}

// A pedal controller starts a glide (in a block) or stands the pedal there (in a flush, which
// has no samples to glide over).
void apply_midi(ClapPlugin* p, const clap_event_header* h, bool in_block) {
  if (h->size < sizeof(clap_event_midi)) return;
  const auto* e = reinterpret_cast<const clap_event_midi*>(h);
  float percent = 0;
  if (e->port_index != 0 || !pedal_midi_read(&p->pedal_midi, e->data, 3, &percent)) return;
  p->pedal_moved = true;
  p->pedal_in_control.store(true, std::memory_order_relaxed);
  if (in_block) {
    pedal_glide_start(&p->pedal_glide, percent);
  } else {
    pedal_glide_stand(&p->pedal_glide, percent);
    clap_plugin_set_value(p, PARAM_POSITION, percent);
  }
}

void apply_event(ClapPlugin* p, const clap_event_header* h, bool in_block) {
  if (h->space_id != CLAP_CORE_EVENT_SPACE_ID) return;
  switch (h->type) {
    case CLAP_EVENT_PARAM_VALUE: apply_param_value(p, h); break;
    case CLAP_EVENT_PARAM_MOD: apply_param_mod(p, h); break;
    case CLAP_EVENT_TRANSPORT: apply_transport(p, h); break;
    case CLAP_EVENT_MIDI: apply_midi(p, h, in_block); break;
    default: break;  // notes, expressions, system exclusive: nothing for an effect to do
  }
}

uint32_t event_count(const clap_input_events* in) {
  if (!in || !in->size || !in->get) return 0;
  const uint32_t n = in->size(in);
  return n < kMaxEventsPerBlock ? n : kMaxEventsPerBlock;
}

// ---- Output events ----

clap_event_header header_of(uint32_t size, uint32_t time, uint16_t type, uint32_t flags) {
  return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, flags};
}

bool push_value(const clap_output_events* out, uint32_t index, double value, uint32_t time, uint32_t flags) {
  if (!out || !out->try_push) return false;
  clap_event_param_value e{};
  e.header = header_of(sizeof e, time, CLAP_EVENT_PARAM_VALUE, flags);
  e.param_id = param_infos[index].id;
  e.cookie = nullptr;
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  return out->try_push(out, &e.header);
}

void push_gesture_edge(const clap_output_events* out, uint32_t index, uint16_t type) {
  if (!out || !out->try_push) return;
  clap_event_param_gesture e{};
  e.header = header_of(sizeof e, 0, type, CLAP_EVENT_IS_LIVE);
  e.param_id = param_infos[index].id;
  out->try_push(out, &e.header);
}

// The editor's gestures since the last call: each applied, and reported at offset 0.
void take_gestures(ClapPlugin* p, const clap_output_events* out) {
  ClapGestureQueue* q = &p->gestures;
  uint32_t tail = q->tail.load(std::memory_order_relaxed);
  const uint32_t head = q->head.load(std::memory_order_acquire);
  for (; tail != head; ++tail) {
    const ClapGesture& g = q->items[tail % CLAP_GESTURE_QUEUE_SIZE];
    switch (g.kind) {
      case CLAP_GESTURE_BEGIN: push_gesture_edge(out, g.index, CLAP_EVENT_PARAM_GESTURE_BEGIN); break;
      case CLAP_GESTURE_END: push_gesture_edge(out, g.index, CLAP_EVENT_PARAM_GESTURE_END); break;
      default:
        clap_plugin_set_value(p, g.index, g.value);
        if (g.index == PARAM_POSITION) stand_pedal(p, g.value);
        push_value(out, g.index, g.value, 0, CLAP_EVENT_IS_LIVE);
        break;
    }
  }
  q->tail.store(tail, std::memory_order_release);
}

// A position the MIDI pedal set is the host's to know, but not to record as automation.
void report_pedal(ClapPlugin* p, const clap_output_events* out, uint32_t time) {
  if (!p->pedal_moved) return;
  p->pedal_moved = false;
  push_value(out, PARAM_POSITION, p->pedal_glide.to, time, CLAP_EVENT_DONT_RECORD);
}

// The engine's value that output k reports.
constexpr float Engine::*kOutputFields[PARAM_OUTPUT_COUNT] = {&Engine::out_position, &Engine::out_lfo_phase,
                                                              &Engine::out_lfo, &Engine::out_env};

// Each output published for the editor and, when it moved, sent to the host at the block's
// last sample, within the range its parameter declares (the envelope can overshoot its nominal
// -1..1; the engine keeps its own value). A value the host could not take is sent again later.
void report_outputs(ClapPlugin* p, const clap_output_events* out, uint32_t time) {
  for (uint32_t k = 0; k < PARAM_OUTPUT_COUNT; ++k) {
    const ParamRange& r = param_output_ranges[k];
    float v = p->engine.*kOutputFields[k];
    v = v < r.min ? static_cast<float>(r.min) : v > r.max ? static_cast<float>(r.max) : v;
    p->shown[PARAM_OUT_POSITION + k].store(v, std::memory_order_relaxed);
    if (v == p->last_reported[k]) continue;
    if (push_value(out, PARAM_OUT_POSITION + k, v, time, 0)) p->last_reported[k] = v;
  }
}

// ---- Audio ----

// The block's one channel on each side, or null.
const float* input_channel(const clap_process* c) {
  if (!c->audio_inputs || c->audio_inputs_count < 1) return nullptr;
  const clap_audio_buffer& b = c->audio_inputs[0];
  return b.channel_count >= 1 && b.data32 ? b.data32[0] : nullptr;
}

float* output_channel(const clap_process* c) {
  if (!c->audio_outputs || c->audio_outputs_count < 1) return nullptr;
  const clap_audio_buffer& b = c->audio_outputs[0];
  return b.channel_count >= 1 && b.data32 ? b.data32[0] : nullptr;
}

// The engine at rest from the values it holds, when a restart is pending: its smoothers on their
// targets rather than gliding to them from what it held before.
void settle_restart(ClapPlugin* p) {
  if (!p->restart_pending) return;
  p->restart_pending = false;
  engine_reset(&p->engine);
  pedal_glide_stand(&p->pedal_glide, p->values[PARAM_POSITION]);
}

// Samples [from, to), in pieces between the steps of a pedal glide.
void run_engine(ClapPlugin* p, const float* in, float* out, uint32_t from, uint32_t to) {
  while (from < to) {
    bool stepped = false;
    float position = 0;
    const uint32_t next = pedal_glide_stretch(&p->pedal_glide, from, to, &stepped, &position);
    if (stepped) clap_plugin_set_value(p, PARAM_POSITION, position);
    engine_process(&p->engine, in + from, out + from, next - from);
    from = next;
  }
}

}  // namespace

void clap_plugin_set_value(ClapPlugin* p, uint32_t index, float plain) {
  p->values[index] = plain;
  give_engine(p, index);
  p->shown[index].store(plain, std::memory_order_relaxed);
}

void clap_plugin_take_staged(ClapPlugin* p) {
  if (!p->reload_pending.load(std::memory_order_acquire) || !values_lock_try(&p->values_lock)) return;
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) clap_plugin_set_value(p, i, p->staged_values[i]);
  stand_pedal(p, p->values[PARAM_POSITION]);
  p->reload_pending.store(false, std::memory_order_relaxed);
  values_lock_release(&p->values_lock);
}

void clap_plugin_restart(ClapPlugin* p) {
  p->restart_pending = true;
  p->transport_resync = true;
}

void clap_plugin_flush(ClapPlugin* p, const clap_input_events* in, const clap_output_events* out) {
  const uint32_t saved_fp = platform_fp_enter();
  clap_plugin_take_staged(p);
  take_gestures(p, out);
  const uint32_t count = event_count(in);
  for (uint32_t k = 0; k < count; ++k) {
    const clap_event_header* h = in->get(in, k);
    if (h) apply_event(p, h, false);
  }
  report_pedal(p, out, 0);
  platform_fp_restore(saved_fp);
}

int32_t clap_plugin_process(ClapPlugin* p, const clap_process* c) {
  const uint32_t saved_fp = platform_fp_enter();
  clap_plugin_take_staged(p);
  take_gestures(p, c->out_events);
  settle_restart(p);
  take_transport(p, c->transport);

  const float* in = input_channel(c);
  float* out = output_channel(c);
  // A block without a channel on either side has no audio to run; its events still count.
  const uint32_t n = in && out ? c->frames_count : 0;
  const uint32_t last = n > 0 ? n - 1 : 0;
  uint32_t done = 0;
  const uint32_t count = event_count(c->in_events);
  for (uint32_t k = 0; k < count; ++k) {
    const clap_event_header* h = c->in_events->get(c->in_events, k);
    if (!h) continue;
    uint32_t at = h->time < last ? h->time : last;
    if (at < done) at = done;
    run_engine(p, in, out, done, at);
    done = at;
    apply_event(p, h, true);
  }
  run_engine(p, in, out, done, n);
  if (!in && out) {
    for (uint32_t i = 0; i < c->frames_count; ++i) out[i] = 0.0f;
  }

  report_pedal(p, c->out_events, last);
  report_outputs(p, c->out_events, last);
  platform_fp_restore(saved_fp);
  return CLAP_PROCESS_CONTINUE;
}

void clap_plugin_gesture(ClapPlugin* p, uint32_t index, int kind, float value) {
  CLAP_CHECK_MAIN_THREAD(p);
  if (index >= PARAM_INPUT_COUNT || kind < CLAP_GESTURE_BEGIN || kind > CLAP_GESTURE_END) return;
  if (kind == CLAP_GESTURE_VALUE) {
    if (!is_finite(value)) return;
    value = static_cast<float>(param_condition(index, value));
  }
  ClapGestureQueue* q = &p->gestures;
  const uint32_t head = q->head.load(std::memory_order_relaxed);
  if (head - q->tail.load(std::memory_order_acquire) >= CLAP_GESTURE_QUEUE_SIZE) return;
  q->items[head % CLAP_GESTURE_QUEUE_SIZE] = {index, kind, value};
  q->head.store(head + 1, std::memory_order_release);
  // The editor shows its own value at once, before the audio side takes it.
  if (kind == CLAP_GESTURE_VALUE) p->shown[index].store(value, std::memory_order_relaxed);
  if (!p->processing.load(std::memory_order_acquire) && p->host_params) p->host_params->request_flush(p->host);
}

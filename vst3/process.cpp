// One audio block of the processor, in the order the engine expects: parameter changes at
// offset 0, the host transport, the audio (with the pedal's points inside the block at their
// own offsets), the last change of the block (for the next one), then the output parameter
// reports, all inside the flush-to-zero bracket.
//
// [audio thread] Nothing here allocates, waits or calls the system: the lock is tried once
// per pass, and a pass that loses it only records values in latest_values.
#include "vst3/processor.h"

#include "dsp/host_transport.h"
#include "vst3/vst3_stream.h"

namespace {

enum PassRule { PASS_BLOCK_START, PASS_BLOCK_END };

// Brings the engine in line after a state call held the lock: either the restored set
// replaces everything, or whatever the audio thread recorded meanwhile is handed over.
void sync_engine(PluginProcessor* p) {
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    if (p->reload_staged) {
      p->latest_values[i] = p->staged_values[i];
      processor_set_engine(p, i, p->staged_values[i]);
    } else if (p->latest_values[i] != p->staged_values[i]) {
      p->staged_values[i] = p->latest_values[i];
      processor_set_engine(p, i, p->staged_values[i]);
    }
  }
  p->engine_synced = true;
  p->reload_staged = false;
}

// The point a pass uses from one queue: the first point if it sits at offset 0 (start of
// block), or the last point if it lies after offset 0 (end of block). Points in between are
// never used. False when the queue offers no such point.
bool queue_point(Vst3ParamValueQueue* queue, PassRule rule, double* value) {
  const int32_t count = queue->table->get_point_count(queue);
  if (count <= 0) return false;
  int32_t offset = 0;
  const int32_t index = rule == PASS_BLOCK_START ? 0 : count - 1;
  if (queue->table->get_point(queue, index, &offset, value) != VST3_OK) return false;
  return rule == PASS_BLOCK_START ? offset == 0 : offset > 0;
}

void parameter_pass(PluginProcessor* p, Vst3ParameterChanges* changes, PassRule rule) {
  const bool locked = values_lock_try(&p->values_lock);
  if (locked && !p->engine_synced) sync_engine(p);
  const int32_t queues = changes ? changes->table->get_parameter_count(changes) : 0;
  for (int32_t q = 0; q < queues; ++q) {
    Vst3ParamValueQueue* queue = changes->table->get_parameter_data(changes, q);
    double normalized = 0;
    if (!queue || !queue_point(queue, rule, &normalized)) continue;
    uint32_t index = 0;
    // Output parameters (32..35) are ours to report, never the host's to set.
    if (!param_index_from_id(queue->table->get_parameter_id(queue), &index) || index >= PARAM_INPUT_COUNT) continue;
    const float plain = static_cast<float>(param_condition(index, param_to_plain(index, normalized)));
    // A NaN from the host would poison the filters for good; the value is not taken.
    if (plain != plain || plain == p->latest_values[index]) continue;
    p->latest_values[index] = plain;
    if (locked) {
      p->staged_values[index] = plain;
      processor_set_engine(p, index, plain);
    }
  }
  if (locked) values_lock_release(&p->values_lock);
}

// The position is the pedal, which a host moves inside blocks: a MIDI pedal mapped to it
// arrives as points at the controller events' offsets, and fine automation looks the same.
// Each of its points inside the block is applied where it lies, the engine running the
// samples between them (its own smoothing then glides from one to the next); every other
// parameter keeps the block-start and block-end rule above.
Vst3ParamValueQueue* pedal_queue(Vst3ParameterChanges* changes) {
  const int32_t queues = changes ? changes->table->get_parameter_count(changes) : 0;
  const vst3_param_id id = param_infos[PARAM_POSITION].id;
  for (int32_t q = 0; q < queues; ++q) {
    Vst3ParamValueQueue* queue = changes->table->get_parameter_data(changes, q);
    if (queue && queue->table->get_parameter_id(queue) == id) return queue;
  }
  return nullptr;
}

// One pedal point, handed over as a parameter pass hands one value: a lock try, and without
// the lock only recorded for the next pass that gets it.
void take_pedal_point(PluginProcessor* p, double normalized) {
  const float plain = static_cast<float>(param_condition(PARAM_POSITION, param_to_plain(PARAM_POSITION, normalized)));
  if (plain != plain || plain == p->latest_values[PARAM_POSITION]) return;
  p->latest_values[PARAM_POSITION] = plain;
  if (!values_lock_try(&p->values_lock)) return;
  if (!p->engine_synced) sync_engine(p);
  p->staged_values[PARAM_POSITION] = plain;
  processor_set_engine(p, PARAM_POSITION, plain);
  values_lock_release(&p->values_lock);
}

// The block's audio, in pieces between the pedal's points inside it. A point at offset 0 was
// the block-start pass's, one at or beyond the block's end is the block-end pass's; points
// out of order are taken where they are met.
void run_engine(PluginProcessor* p, Vst3ParamValueQueue* pedal, uint32_t n) {
  uint32_t done = 0;
  const int32_t points = pedal ? pedal->table->get_point_count(pedal) : 0;
  for (int32_t k = 0; k < points; ++k) {
    int32_t offset = 0;
    double value = 0;
    if (pedal->table->get_point(pedal, k, &offset, &value) != VST3_OK || offset <= 0) continue;
    if (static_cast<uint32_t>(offset) >= n) break;
    if (static_cast<uint32_t>(offset) > done) {
      engine_process(&p->engine, p->input_channel + done, p->output_channel + done, offset - done);
      done = static_cast<uint32_t>(offset);
    }
    take_pedal_point(p, value);
  }
  engine_process(&p->engine, p->input_channel + done, p->output_channel + done, n - done);
}

// The process context as the report every format that states its transport whole shares.
void update_transport(PluginProcessor* p, const Vst3ProcessContext* c) {
  HostTransport h{};
  if (c) {
    h.present = true;
    h.playing = (c->state & VST3_CONTEXT_PLAYING) != 0;
    h.has_tempo = (c->state & VST3_CONTEXT_TEMPO_VALID) != 0;
    h.tempo = c->tempo;
    h.has_position = (c->state & VST3_CONTEXT_PROJECT_TIME_MUSIC_VALID) != 0;
    h.position = c->project_time_music;
    h.has_signature = (c->state & VST3_CONTEXT_TIME_SIG_VALID) != 0;
    h.numerator = c->time_sig_numerator;
    h.denominator = c->time_sig_denominator;
  }
  host_transport_update(&p->transport, &h);
}

// The first channel of the first bus, or null when the block brings none.
float* first_channel(Vst3AudioBusBuffers* buses, int32_t count) {
  if (!buses || count < 1 || buses[0].num_channels < 1 || !buses[0].channel_buffers32) return nullptr;
  return buses[0].channel_buffers32[0];
}

void silence_outputs(Vst3ProcessData* d, uint32_t n) {
  if (!d->outputs) return;
  for (int32_t b = 0; b < d->num_outputs; ++b) {
    Vst3AudioBusBuffers* bus = &d->outputs[b];
    if (!bus->channel_buffers32) continue;
    for (int32_t c = 0; c < bus->num_channels; ++c) {
      float* channel = bus->channel_buffers32[c];
      if (!channel) continue;
      for (uint32_t i = 0; i < n; ++i) channel[i] = 0.0f;
      if (c < 64) bus->silence_flags |= uint64_t{1} << c;
    }
  }
}

// The normalised value a host is sent for output k (position, LFO phase, LFO output, envelope
// output). The envelope output grows with the input level far beyond its range (6.4 from a
// loud input), and a host must never see a normalised value outside 0..1; the engine's own
// value is left as it is.
double reported_normalized(uint32_t k, float v) {
  struct Mapping {
    double offset, divisor;  // normalised = (v + offset) / divisor
  };
  static const Mapping kMappings[PARAM_OUTPUT_COUNT] = {{0, 100}, {0, 1}, {1, 2}, {1, 2}};
  const double n = (v + kMappings[k].offset) / kMappings[k].divisor;
  return n > 0 ? (n < 1 ? n : 1.0) : 0.0;
}

// The engine's value that output k reports.
constexpr float Engine::*kOutputFields[PARAM_OUTPUT_COUNT] = {&Engine::out_position, &Engine::out_lfo_phase,
                                                              &Engine::out_lfo, &Engine::out_env};

// Reports each output whose value moved since its last report, at the block's last sample.
// Without an output list the new value is remembered and never sent later. Each value is read
// on its own: the block has only just stored them one by one, and one wide load of all four
// would wait for those stores to reach the cache.
void report_outputs(PluginProcessor* p, Vst3ParameterChanges* out, int32_t offset) {
  const Engine& e = p->engine;
  for (uint32_t k = 0; k < PARAM_OUTPUT_COUNT; ++k) {
    const float v = e.*kOutputFields[k];
    if (v == p->last_reported[k]) continue;
    p->last_reported[k] = v;
    if (!out) continue;
    const uint32_t index = PARAM_OUT_POSITION + k;
    const vst3_param_id id = param_infos[index].id;
    int32_t queue_index = 0;
    Vst3ParamValueQueue* queue = out->table->add_parameter_data(out, &id, &queue_index);
    if (!queue) continue;
    int32_t point_index = 0;
    queue->table->add_point(queue, offset, reported_normalized(k, v), &point_index);
  }
}

}  // namespace

void processor_process(PluginProcessor* p, Vst3ProcessData* d) {
  const uint32_t saved_fp = platform_fp_enter();
  parameter_pass(p, d->input_parameter_changes, PASS_BLOCK_START);
  update_transport(p, d->process_context);
  if (p->transport.changed || p->transport_resync) {
    engine_apply_transport(&p->engine, &p->transport);
    p->transport_resync = false;
  }
  const uint32_t n = d->num_samples > 0 ? static_cast<uint32_t>(d->num_samples) : 0;
  // Only 32-bit samples are offered; a block of another size is not touched.
  if (d->symbolic_sample_size == VST3_SAMPLE_32) {
    if (p->processing_enabled) {
      p->input_channel = first_channel(d->inputs, d->num_inputs);
      p->output_channel = first_channel(d->outputs, d->num_outputs);
      // A block without a channel on either side (a parameter flush) has no audio to run.
      if (p->input_channel && p->output_channel) {
        run_engine(p, pedal_queue(d->input_parameter_changes), n);
        // The output now holds our audio, whatever flags the host left on the bus: hosts may
        // skip a channel flagged silent.
        d->outputs[0].silence_flags = 0;
      }
    } else {
      silence_outputs(d, n);
    }
  }
  parameter_pass(p, d->input_parameter_changes, PASS_BLOCK_END);
  report_outputs(p, d->output_parameter_changes, n > 0 ? static_cast<int32_t>(n - 1) : 0);
  platform_fp_restore(saved_fp);
}

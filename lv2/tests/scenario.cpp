// The fixed session.
#include "scenario.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kRate = 48000.0f;
constexpr float kTempo = 128.0f;
// The flags expected in a block whose event gives speed, tempo, beat, bar and signature.
constexpr uint32_t kAllButPosition = TRANSPORT_ROLLING | TRANSPORT_SPEED | TRANSPORT_TEMPO | TRANSPORT_BEAT |
                                     TRANSPORT_NUMERATOR | TRANSPORT_DENOMINATOR | TRANSPORT_BAR |
                                     TRANSPORT_BAR_BEAT;
// What still counts as known in a block without an event: rolling, speed, tempo and signature
// carry over from earlier blocks, while beat, bar and bar beat lapse.
constexpr uint32_t kPersistent =
    TRANSPORT_ROLLING | TRANSPORT_SPEED | TRANSPORT_TEMPO | TRANSPORT_NUMERATOR | TRANSPORT_DENOMINATOR;

// A sawtooth with a little noise, in plain float arithmetic.
std::vector<float> make_signal(uint32_t n) {
  std::vector<float> x(n);
  uint64_t rng = 0x2545F4914F6CDD1Dull;
  float phase = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    phase += 110.0f / kRate;
    // The phase grows by 110 / 48000 per sample and wraps about every 436 samples; subtracting 1
    // instead of zeroing keeps the fraction, so the pitch does not drift.
    if (phase >= 1.0f) phase -= 1.0f;
    // Unsigned overflow wraps by definition, so each target gets the same noise. The top 24 bits
    // fit a float exactly and scale to 0 up to just below 1, then to -1 up to just below 1.
    rng = rng * 6364136223846793005ull + 1442695040888963407ull;
    const float noise = static_cast<float>(rng >> 40) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
    x[i] = (phase * 2.0f - 1.0f) * 0.3f + noise * 0.03f;
  }
  return x;
}

// Compares the beat, bar and bar beat only when the flags, already known to be equal, include the
// beat; without it those fields carry no information.
bool same_transport(const TransportInfo& a, const TransportInfo& b) {
  if (a.valid != b.valid) return false;
  const bool per_block = (a.valid & TRANSPORT_BEAT) != 0;
  return a.rolling == b.rolling && a.speed == b.speed && a.tempo == b.tempo && a.numerator == b.numerator &&
         a.denominator == b.denominator &&
         (!per_block || (a.beat == b.beat && a.bar == b.bar && a.bar_beat == b.bar_beat));
}

}  // namespace

Scenario scenario_make() {
  Scenario s;
  // A port index is the parameter index plus 3, which scenario_run_engine subtracts again. The
  // position is left out because it changes during the session and is set per block.
  s.ports = {{3 + PARAM_MIX, 80.0f},          {3 + PARAM_MID_ON, 1.0f},        {3 + PARAM_HEEL_AGE, 40.0f},
             {3 + PARAM_LFO_ON, 1.0f},        {3 + PARAM_LFO_WAVEFORM, 2.5f},  {3 + PARAM_LFO_AMOUNT, 60.0f},
             {3 + PARAM_LFO_SKEW, 20.0f},     {3 + PARAM_LFO_SYNC, 1.0f},      {3 + PARAM_LFO_SYNC_RATE, 11.0f},
             {3 + PARAM_LFO_SYNC_PHASE, 45.0f}, {3 + PARAM_ENV_ON, 1.0f},      {3 + PARAM_ENV_AMOUNT, -40.0f},
             {3 + PARAM_ENV_ATTACK, 5.0f},    {3 + PARAM_ENV_RELEASE, 250.0f}};
  // One cycle is 2445 samples. The loop stops at the first offset of 96000 or more, which gives
  // 316 blocks and 96201 samples.
  const uint32_t sizes[] = {512, 1, 0, 333, 512, 64, 512, 511};
  uint32_t offset = 0;
  for (uint32_t b = 0; offset < 96000; ++b) {
    const uint32_t n = sizes[b % 8];
    ScenarioBlock blk{};
    blk.offset = offset;
    blk.n = n;
    // Block 60 starts at sample 17961, so the position jumps while audio is running.
    blk.position = b < 60 ? 30.0f : 70.0f;
    blk.has_events = b % 37 != 20;  // now and then a block in which the host says nothing
    // At this tempo a beat lasts 22500 samples. The block at offset 90465 therefore has beat
    // 4.0207, which is bar 1 and bar beat 0.0207.
    const double beat = offset / static_cast<double>(kRate) * kTempo / 60.0;
    if (blk.has_events) {
      TimeEvent& e = blk.event;
      e.has_speed = e.has_bpm = e.has_beat = e.has_bar = e.has_bar_beat = e.has_signature = true;
      e.speed = 1.0f;
      e.bpm = kTempo;
      e.beat = beat;
      e.bar = static_cast<int64_t>(beat / 4.0);
      e.bar_beat = static_cast<float>(beat - 4.0 * static_cast<double>(e.bar));
      e.beats_per_bar = 4.0f;
      e.beat_unit = 4;
    }
    TransportInfo& t = blk.expect;
    // Block 20 is the first without an event, so an earlier event has already supplied the values
    // that persist.
    t.valid = blk.has_events ? kAllButPosition : kPersistent;
    t.rolling = 1;
    t.speed = 1.0f;
    t.tempo = kTempo;
    t.beat = blk.event.beat;
    t.numerator = 4.0f;
    t.denominator = 4;
    t.bar = static_cast<uint64_t>(blk.event.bar);
    t.bar_beat = blk.event.bar_beat;
    s.blocks.push_back(blk);
    offset += n;
  }
  // The signal can only be made here, once the blocks have fixed its total length.
  s.input = make_signal(offset);
  return s;
}

Render scenario_run_plugin(TestHost* h, const Scenario& s) {
  Render r;
  r.audio.resize(s.input.size());
  // The ports, including the first position, are set before activation, just as
  // scenario_run_engine sets its values before engine_reset.
  for (const auto& [port, value] : s.ports) h->controls[port] = value;
  h->controls[3 + PARAM_POSITION] = s.blocks.front().position;
  h->descriptor->activate(h->handle);
  for (const ScenarioBlock& b : s.blocks) {
    h->controls[3 + PARAM_POSITION] = b.position;
    // An empty list replaces the previous event, which would otherwise be delivered again.
    test_host_set_events(h, b.has_events ? std::vector<TimeEvent>{b.event} : std::vector<TimeEvent>{});
    // The host buffers must hold the largest block, since b.n is not checked here. A block of 0
    // samples copies nothing but still runs and still records its outputs.
    std::memcpy(h->in.data(), s.input.data() + b.offset, b.n * sizeof(float));
    h->descriptor->run(h->handle, b.n);
    std::memcpy(r.audio.data() + b.offset, h->out.data(), b.n * sizeof(float));
    for (uint32_t i = 0; i < PARAM_OUTPUT_COUNT; ++i) r.outputs.push_back(h->controls[LV2_PORT_FIRST_OUTPUT + i]);
  }
  return r;
}

Render scenario_run_engine(const Scenario& s, float fs) {
  Render r;
  r.audio.resize(s.input.size());
  float values[PARAM_INPUT_COUNT];
  // Start from the declared defaults, so that parameters the scenario does not mention have a
  // value too.
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) values[p] = lv2_port_rows[p].def;
  for (const auto& [port, value] : s.ports) values[port - 3] = value;  // all valid plain values
  values[PARAM_POSITION] = s.blocks.front().position;

  // Static storage keeps it off the stack, but each call reuses the same object, hence the
  // engine_init below.
  static Engine e;  // large; one scenario at a time
  engine_init(&e);
  engine_set_sample_rate(&e, fs);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) engine_set_parameter(&e, p, values[p]);
  engine_reset(&e);
  for (const ScenarioBlock& b : s.blocks) {
    // After the initial settings the position is sent only when it changes, which happens once, at
    // block 60.
    if (b.position != values[PARAM_POSITION]) {
      values[PARAM_POSITION] = b.position;
      engine_set_parameter(&e, PARAM_POSITION, b.position);
    }
    // The host's transport reaches the engine in the first block and whenever what it says
    // differs from the block before (a 0-sample block and the one after it share a beat).
    if (&b == &s.blocks.front() || !same_transport(b.expect, (&b - 1)->expect)) engine_apply_transport(&e, &b.expect);
    engine_process(&e, s.input.data() + b.offset, r.audio.data() + b.offset, b.n);
    // Hosts see each output within the range its port declares.
    const float outs[] = {e.out_position, e.out_lfo_phase, e.out_lfo, e.out_env};
    // The order of outs must match lv2_output_params, because the same index picks the value and
    // its range.
    for (uint32_t i = 0; i < PARAM_OUTPUT_COUNT; ++i) {
      const ParamRange* range = param_range(lv2_output_params[i]);
      r.outputs.push_back(std::clamp(outs[i], static_cast<float>(range->min), static_cast<float>(range->max)));
    }
  }
  return r;
}

std::vector<float> scenario_full(LoadVia via, std::string* why) {
  const Scenario s = scenario_make();
  uint32_t capacity = 0;
  // The largest block, 512 samples, sizes the buffers of both instances.
  for (const ScenarioBlock& b : s.blocks) capacity = b.n > capacity ? b.n : capacity;

  TestHost a;
  if (!test_host_load(&a, via, why)) return {};
  if (!test_host_instantiate(&a, kRate, FEATURE_ALL)) {
    *why = "instantiate failed";
    return {};
  }
  test_host_connect_all(&a, capacity);
  Render first = scenario_run_plugin(&a, s);

  StateStore store;
  const LV2_State_Interface* state = test_host_state(&a);
  if (!state || state->save(a.handle, state_store_fn, &store, 0, nullptr) != LV2_STATE_SUCCESS) {
    *why = "save failed";
    return {};
  }

  // A second instance with the same host, its controls left unconnected: the restored values
  // alone must bring it to the first one's parameters.
  TestHost b;
  // The store is keyed by mapped numbers, so the second host must give each URI the same number as
  // the first. The tables are copied before the instance is created and can map anything.
  b.urids.ids = a.urids.ids;
  b.urids.uris = a.urids.uris;
  if (!test_host_load(&b, via, why) || !test_host_instantiate(&b, kRate, FEATURE_ALL)) {
    *why = "second instance failed";
    return {};
  }
  b.in.assign(capacity, 0.0f);
  b.out.assign(capacity, 0.0f);
  b.descriptor->connect_port(b.handle, LV2_PORT_AUDIO_IN, b.in.data());
  b.descriptor->connect_port(b.handle, LV2_PORT_AUDIO_OUT, b.out.data());
  b.descriptor->activate(b.handle);
  if (test_host_state(&b)->restore(b.handle, state_retrieve_fn, &store, 0, nullptr) != LV2_STATE_SUCCESS) {
    *why = "restore failed";
    return {};
  }
  // The result is the first audio, then its outputs block by block, then the second instance's
  // audio. Changing this order changes the file being compared.
  std::vector<float> all = first.audio;
  all.insert(all.end(), first.outputs.begin(), first.outputs.end());
  for (const ScenarioBlock& blk : s.blocks) {
    std::memcpy(b.in.data(), s.input.data() + blk.offset, blk.n * sizeof(float));
    b.descriptor->run(b.handle, blk.n);
    all.insert(all.end(), b.out.begin(), b.out.begin() + blk.n);
  }
  const Lv2Plugin* pa = test_host_plugin(&a);
  const Lv2Plugin* pb = test_host_plugin(&b);
  // Checked after the second render because restored values reach the engine with a processed
  // block. The comparison is bitwise, so even 0 and -0 would count as different.
  if (std::memcmp(pa->engine.values, pb->engine.values, sizeof pa->engine.values) != 0) {
    *why = "the restored instance does not hold the saved values";
    return {};
  }
  test_host_close(&b);
  test_host_close(&a);
  return all;
}

// Fuzz target: arbitrary bytes as the sequence a host connects to the LV2 events port, run
// through the real plug-in (its descriptor, activate and run). The bytes are the sequence's
// body (its unit and padding, then the events); the atom header in front says exactly their
// size, and the buffer ends there, so AddressSanitizer reports any read past the sequence. The
// sequence's own size is all the plug-in can know of its buffer, so it is never made to lie.
// Every block must leave the audio finite and every output port within its declared range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <lv2/core/lv2.h>

#include "dsp/params.h"
#include "fuzz/lv2_events_host.h"
#include "lv2/lv2_ports.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

constexpr uint32_t kBlock = 64;

void require(bool condition) {
  if (!condition) __builtin_trap();
}

// One instance for the whole run, activated again for every input so that no input depends
// on the ones before it.
struct Host {
  Lv2EventsUrids urids;
  LV2_Feature map_feature;
  const LV2_Feature* features[2];
  const LV2_Descriptor* descriptor;
  LV2_Handle handle;
  float controls[LV2_PORT_COUNT];
  float in[kBlock], out[kBlock];
};

Host* make_host() {
  static Host h;
  lv2_events_urids_init(&h.urids);
  h.map_feature = {LV2_URID__map, &h.urids.map};
  h.features[0] = &h.map_feature;
  h.features[1] = nullptr;
  h.descriptor = lv2_descriptor(0);
  h.handle = h.descriptor->instantiate(h.descriptor, 48000.0, "", h.features);
  require(h.handle != nullptr);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) h.controls[LV2_PORT_FIRST_INPUT + p] = lv2_port_rows[p].def;
  // The LFO follows the host's tempo and the envelope moves the pedal, so every transport
  // field reaches the audio.
  for (uint32_t p : {PARAM_MID_ON, PARAM_LFO_ON, PARAM_LFO_SYNC, PARAM_ENV_ON}) h.controls[LV2_PORT_FIRST_INPUT + p] = 1.0f;
  h.controls[LV2_PORT_ENABLED] = 1.0f;
  for (uint32_t i = 0; i < kBlock; ++i) h.in[i] = static_cast<float>(i % 16) / 8.0f - 1.0f;
  h.descriptor->connect_port(h.handle, LV2_PORT_AUDIO_IN, h.in);
  h.descriptor->connect_port(h.handle, LV2_PORT_AUDIO_OUT, h.out);
  for (uint32_t port = LV2_PORT_FIRST_INPUT; port < LV2_PORT_COUNT; ++port)
    h.descriptor->connect_port(h.handle, port, &h.controls[port]);
  return &h;
}

void run_and_check(Host* h) {
  h->descriptor->run(h->handle, kBlock);
  for (float y : h->out) require(std::isfinite(y));
  for (uint32_t i = 0; i < PARAM_OUTPUT_COUNT; ++i) {
    const ParamRange* r = param_range(lv2_output_params[i]);
    const float v = h->controls[LV2_PORT_FIRST_OUTPUT + i];
    require(v >= static_cast<float>(r->min) && v <= static_cast<float>(r->max));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host* host = make_host();
  if (size > 0xFFFFu) return 0;
  auto* seq = static_cast<LV2_Atom*>(std::malloc(sizeof(LV2_Atom) + size));
  require(seq != nullptr);
  seq->size = static_cast<uint32_t>(size);
  seq->type = lv2_events_map_fn(&host->urids, LV2_ATOM__Sequence);
  if (size) std::memcpy(seq + 1, data, size);

  host->descriptor->activate(host->handle);
  host->descriptor->connect_port(host->handle, LV2_PORT_EVENTS, seq);
  run_and_check(host);
  // What the events said persists into a block without any.
  seq->size = 0;
  run_and_check(host);
  host->descriptor->connect_port(host->handle, LV2_PORT_EVENTS, nullptr);
  std::free(seq);
  return 0;
}

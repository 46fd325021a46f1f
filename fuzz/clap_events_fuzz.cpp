// Fuzz target: arbitrary bytes as the input event list a host hands the CLAP plug-in's process
// and flush, run through the real plug-in code. The bytes are cut into events: one length byte,
// then that many bytes of event memory, allocated exactly so that AddressSanitizer reports any
// read past an event; the header's size is made to tell that length, as a host's always does
// (it is all the plug-in can know of the event). Every block must leave the audio finite, push
// output events in time order within the block, and report every value within its range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clap/clap_plugin.h"
#include "fuzz/clap_fuzz_host.h"

namespace {

constexpr uint32_t kBlock = 64;


struct Events {
  std::vector<uint8_t*> items;
};

uint32_t CLAP_ABI events_size(const clap_input_events* list) {
  return static_cast<uint32_t>(static_cast<const Events*>(list->ctx)->items.size());
}
const clap_event_header* CLAP_ABI events_get(const clap_input_events* list, uint32_t index) {
  const Events* e = static_cast<const Events*>(list->ctx);
  return index < e->items.size() ? reinterpret_cast<const clap_event_header*>(e->items[index]) : nullptr;
}

struct Pushed {
  uint32_t count;
  uint32_t last_time;
};

bool CLAP_ABI push(const clap_output_events* list, const clap_event_header* h) {
  auto* p = static_cast<Pushed*>(list->ctx);
  require(h->size >= sizeof(clap_event_header) && h->space_id == CLAP_CORE_EVENT_SPACE_ID);
  require(h->time < kBlock && (p->count == 0 || h->time >= p->last_time));
  if (h->type == CLAP_EVENT_PARAM_VALUE) {
    require(h->size == sizeof(clap_event_param_value));
    const auto* v = reinterpret_cast<const clap_event_param_value*>(h);
    uint32_t index = 0;
    require(param_index_from_id(v->param_id, &index));
    const ParamRange* r = param_range(index);
    require(v->value >= r->min && v->value <= r->max);
  }
  p->last_time = h->time;
  ++p->count;
  return true;
}

const clap_plugin* make_plugin() {
  const clap_plugin* p = clap_plugin_create(&kFuzzHost);
  require(p && p->init(p) && p->activate(p, 48000, 1, kBlock) && p->start_processing(p));
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const clap_plugin* plugin = make_plugin();
  Events events;
  for (size_t at = 0; at < size;) {
    const size_t length = data[at++];
    if (length < sizeof(clap_event_header) || at + length > size) break;
    auto* e = static_cast<uint8_t*>(malloc(length));
    require(e != nullptr);
    memcpy(e, data + at, length);
    const uint32_t size32 = static_cast<uint32_t>(length);
    memcpy(e, &size32, sizeof size32);
    events.items.push_back(e);
    at += length;
  }
  const clap_input_events in = {&events, events_size, events_get};
  Pushed pushed = {};
  const clap_output_events out = {&pushed, push};

  float input[kBlock], output[kBlock];
  for (uint32_t i = 0; i < kBlock; ++i) input[i] = static_cast<float>(i % 16) / 8.0f - 1.0f;
  float* in_channels[1] = {input};
  float* out_channels[1] = {output};
  const clap_audio_buffer in_buffer = {in_channels, nullptr, 1, 0, 0};
  clap_audio_buffer out_buffer = {out_channels, nullptr, 1, 0, 0};
  clap_process process = {};
  process.steady_time = -1;
  process.frames_count = kBlock;
  process.audio_inputs = &in_buffer;
  process.audio_outputs = &out_buffer;
  process.audio_inputs_count = process.audio_outputs_count = 1;
  process.in_events = &in;
  process.out_events = &out;
  // A block with the events, a flush with them, then a block without any: each must hold.
  plugin->process(plugin, &process);
  for (float y : output) require(std::isfinite(y));
  pushed = {};
  auto* params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  params->flush(plugin, &in, &out);
  pushed = {};
  process.in_events = nullptr;
  plugin->process(plugin, &process);
  for (float y : output) require(std::isfinite(y));
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
    double v = 0;
    require(params->get_value(plugin, param_infos[i].id, &v));
    const ParamRange* r = param_range(i);
    require(v >= r->min && v <= r->max);
  }
  for (uint8_t* e : events.items) free(e);
  // The next input starts from rest, whatever this one did.
  plugin->reset(plugin);
  return 0;
}

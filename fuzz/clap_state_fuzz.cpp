// Fuzz target: arbitrary bytes as the stream a host hands the CLAP plug-in's state load, given
// in calls of 1 to 251 bytes (a host may cap each call), the input's length choosing, so that
// the state block seeds stay whole blocks. A load
// either fails and changes nothing (the next save is byte for byte the one before) or succeeds
// with every value within its range, and a save afterwards always succeeds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "clap/clap_plugin.h"
#include "fuzz/clap_fuzz_host.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size, at, per_call;
};

int64_t CLAP_ABI read(const clap_istream* s, void* buffer, uint64_t size) {
  auto* src = static_cast<Source*>(s->ctx);
  size_t n = src->size - src->at;
  if (n > size) n = static_cast<size_t>(size);
  if (n > src->per_call) n = src->per_call;
  memcpy(buffer, src->data + src->at, n);
  src->at += n;
  return static_cast<int64_t>(n);
}

int64_t CLAP_ABI write(const clap_ostream* s, const void* buffer, uint64_t size) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(s->ctx);
  bytes->insert(bytes->end(), static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
  return static_cast<int64_t>(size);
}

std::vector<uint8_t> save(const clap_plugin* p, const clap_plugin_state* state) {
  std::vector<uint8_t> bytes;
  const clap_ostream out = {&bytes, write};
  require(state->save(p, &out));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const clap_plugin* plugin = [] {
    const clap_plugin* p = clap_plugin_create(&kFuzzHost);
    require(p && p->init(p));
    return p;
  }();
  if (size == 0) return 0;
  auto* state = static_cast<const clap_plugin_state*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
  auto* params = static_cast<const clap_plugin_params*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
  const std::vector<uint8_t> before = save(plugin, state);
  Source src = {data, size, 0, 1 + size % 251};
  const clap_istream in = {&src, read};
  if (!state->load(plugin, &in)) {
    require(save(plugin, state) == before);
    return 0;
  }
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    double v = 0;
    require(params->get_value(plugin, param_infos[i].id, &v));
    const ParamRange* r = param_range(i);
    require(v >= r->min && v <= r->max);
  }
  save(plugin, state);
  return 0;
}

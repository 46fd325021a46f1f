// Saving and restoring the processor's state through the host's stream. Both run on the host's
// main thread while the audio thread may be processing: they touch the processor only inside
// values_lock, and only to copy 32 values and a rate; building, parsing and stream traffic
// happen outside it.
#include <cstdlib>

#include "state/state_block.h"
#include "vst3/processor.h"
#include "vst3/state_io.h"

namespace {

// Taking the lock from this side also clears engine_synced, so that whatever the audio
// thread could only record meanwhile reaches the engine on its next locked pass.
void take_lock(PluginProcessor* p) {
  values_lock_acquire(&p->values_lock);
  p->engine_synced = false;
}

void target_lock(void* user) { take_lock(static_cast<PluginProcessor*>(user)); }
void target_unlock(void* user) { values_lock_release(&static_cast<PluginProcessor*>(user)->values_lock); }

// A restored value is conditioned like a host value (toggles snap at 0.5, integers round half
// away from zero, everything is clamped) and staged for the next block to take whole.
void target_set(void* user, uint32_t index, float stored) {
  PluginProcessor* p = static_cast<PluginProcessor*>(user);
  p->staged_values[index] = static_cast<float>(param_condition(index, stored));
  p->reload_staged = true;
}

}  // namespace

vst3_result processor_get_state(PluginProcessor* p, Vst3Stream* stream) {
  if (!stream) return VST3_FALSE;
  // A restore that no block has taken yet is the processor's state all the same: a host that
  // loads a project and saves it without processing must get the restored values back.
  float values[PARAM_INPUT_COUNT];
  take_lock(p);
  const float* current = p->reload_staged ? p->staged_values : p->engine_values;
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) values[i] = current[i];
  const float sample_rate = p->engine_sample_rate;
  values_lock_release(&p->values_lock);

  size_t size = 0;
  uint8_t* block = state_block_save("vst3", sample_rate, values, &size);
  if (!block) return VST3_FALSE;
  const int written = write_whole_stream(stream, block, size);
  free(block);
  return written == 0 ? VST3_OK : VST3_FALSE;
}

vst3_result processor_set_state(PluginProcessor* p, Vst3Stream* stream) {
  if (!stream) return VST3_FALSE;
  const StateTarget target = {p, target_lock, target_unlock, nullptr, target_set};
  return state_read_stream(&target, stream) == 0 ? VST3_OK : VST3_FALSE;
}

// Save and restore through the state block shared with the VST3 module.
#include "lv2/lv2_state.h"

#include <cstdlib>

#include "lv2/lv2_plugin.h"
#include "state/state_block.h"

namespace {

// POD and portable: plain bytes with no host-specific references in them.
constexpr uint32_t kStoreFlags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

}  // namespace

LV2_State_Status lv2_state_save(LV2_Handle instance, LV2_State_Store_Function store,
                                LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
  auto* self = static_cast<Lv2Plugin*>(instance);
  if (!self->map) {
    lv2_log_error(&self->logger, "Host is trying to store state but didn't provide URID map\n");
    return LV2_STATE_ERR_UNKNOWN;
  }

  // Held only for the copy; the archive is built outside the lock. A restore that no block
  // has taken yet is the instance's state all the same: a host that restores a project and
  // saves it before running a block must get the restored values back, not the old ones.
  float values[PARAM_INPUT_COUNT];
  lv2_plugin_lock_for_state(self);
  const float sample_rate = self->engine.sample_rate;
  const float* current = self->reload_staged ? self->staged_values : self->engine.values;
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) values[p] = current[p];
  values_lock_release(&self->values_lock);

  size_t size = 0;
  uint8_t* block = state_block_save("lv2", sample_rate, values, &size);
  if (!block) return LV2_STATE_ERR_UNKNOWN;
  const LV2_State_Status stored =
      store(handle, self->urids.state_data, block, size, self->urids.atom_chunk, kStoreFlags);
  std::free(block);
  return stored == LV2_STATE_SUCCESS ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status lv2_state_restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                   LV2_State_Handle handle, uint32_t, const LV2_Feature* const*) {
  auto* self = static_cast<Lv2Plugin*>(instance);
  if (!self->map) {
    lv2_log_error(&self->logger, "Host is trying to restore state but didn't provide URID map\n");
    return LV2_STATE_ERR_UNKNOWN;
  }

  size_t size = 0;
  uint32_t type = 0, flags = 0;  // not examined: the block checks itself
  const void* block = retrieve(handle, self->urids.state_data, &size, &type, &flags);
  // A state of port values alone (a host's default state, a preset) is normal: the ports
  // carry it, and there is nothing of ours to restore.
  if (!block) return LV2_STATE_SUCCESS;

  // Accepted whole or not at all: the stored values arrive only when every check passed.
  float stored[PARAM_INPUT_COUNT];
  if (state_block_accept(block, size, stored) != 0) return LV2_STATE_ERR_UNKNOWN;
  float staged[PARAM_INPUT_COUNT];
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) staged[p] = lv2_restore_convert(p, stored[p]);

  lv2_plugin_lock_for_state(self);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) self->staged_values[p] = staged[p];
  self->reload_staged = true;
  values_lock_release(&self->values_lock);
  return LV2_STATE_SUCCESS;
}

const LV2_State_Interface lv2_state_interface = {
    lv2_state_save,     // save
    lv2_state_restore,  // restore
};

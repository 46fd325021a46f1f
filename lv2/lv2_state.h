// The LV2 state interface: the whole state is one property, the plug-in's state block (the
// same tar archive the VST3 module writes), stored as an atom:Chunk under the key
// <plug-in URI>#state_data.
#pragma once

#include <lv2/state/state.h>

// save first, restore second, as the LV2 record lays them out. [constant]
extern const LV2_State_Interface lv2_state_interface;

// Copies the engine's 32 values under the values lock, builds the block outside it and hands
// it to store with the POD and portable flags. 1 (LV2_STATE_ERR_UNKNOWN) without a URID map,
// when building fails or when store fails. [a host thread other than the audio thread; may run
// concurrently with run; allocates]
LV2_State_Status lv2_state_save(LV2_Handle instance, LV2_State_Store_Function store,
                                LV2_State_Handle handle, uint32_t flags,
                                const LV2_Feature* const* features);

// Retrieves the block and accepts it only whole (plug-in id, all 32 values present, 4 bytes,
// not NaN); then stages the 32 converted values under the values lock for the next block. A
// state without the property restores quietly with nothing changed (0); 1 without a map or
// for a refused block; a refusal changes nothing. [a host thread other than the audio thread; may run
// concurrently with run; allocates]
LV2_State_Status lv2_state_restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                                   LV2_State_Handle handle, uint32_t flags,
                                   const LV2_Feature* const* features);

// The plug-in state block: an outer tar archive holding "dsp.tar", itself a tar archive
// holding "version" ("1.0"), "info.map" and "parameters.map" (map files, see state_map.h).
// Both plug-in formats build and read the same bytes, so a state saved by one restores in
// the other.
//
// Save: state_archive_init, insert into info and parameters (values pointing at the
// caller's own copies, which must outlive the build), state_archive_build, hand the block
// over, free it, state_archive_free. Restore: state_archive_load; on success read info and
// parameters, then state_archive_free. A state_archive lives on the caller's stack for one
// save or one restore. [any non-audio thread; allocates]
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/state_map.h"

struct state_archive {
  const char* version;      // after a successful load, the constant "1.0"; unused when saving
  state_map* info;          // entries of "info.map"
  state_map* parameters;    // entries of "parameters.map"
  state_map* inner_extra;   // further files of "dsp.tar", name -> content
  state_map* outer_extra;   // further files of the outer archive, name -> content
};

// Creates the four empty maps (the version member is not touched). 0, or -1 with errno
// ENOMEM and no map left over (all four members null).
int state_archive_init(state_archive* state);

// Destroys the four maps; null members are ignored.
void state_archive_free(state_archive* state);

// The complete state block in a heap buffer (release it with free), its size in *size; or
// null with errno: ENOMEM, or EINVAL when info or parameters is empty or an entry cannot be
// written (see state_map_serialize and tar_build). Nothing is left allocated on failure.
uint8_t* state_archive_build(const state_archive* state, size_t* size);

// Fills *state from a block, every entry pointing into it (it must outlive the state).
// *state is overwritten whole, so it must not hold maps of its own (no init before a load).
// 0, or -1 with errno: EINVAL for a malformed or incomplete block, ENOMEM. After a failure
// nothing is left allocated and all four map members are null, so freeing is harmless.
int state_archive_load(state_archive* state, const void* block, size_t size);

// A MIDI expression pedal on the events port drives the pedal position, with no set-up: the
// expression controller (11) or the foot controller (4) on any channel, 7-bit, or 14-bit
// with their fine controllers (43 and 36). Each new value takes effect at its event's
// sample offset. The reading of each MIDI message and the spreading of its steps are
// dsp/pedal.h's; this reads an LV2 block's events into the moves below.
//
// Everything here runs in the audio thread's block: no allocation, no waiting, and every
// host byte is checked before it is read. [audio thread; realtime-safe]
#pragma once

#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include "dsp/pedal.h"

// One block's pedal moves, in order of their offsets (which never go back). A block with more
// moves than fit keeps the first ones and lets the latest replace the last, so the pedal
// always ends where the host left it.
inline constexpr uint32_t LV2_PEDAL_MAX_MOVES = 64;
struct Lv2PedalMoves {
  uint32_t count;
  uint32_t offset[LV2_PEDAL_MAX_MOVES];  // sample offset in the block, below its length
  float percent[LV2_PEDAL_MAX_MOVES];
};

// Reads the MIDI events of a block of n samples (events stamped outside it count at its
// nearest sample). A null sequence, or midi_event 0 (no URID map), gives no move.
void lv2_pedal_read_block(PedalMidi* m, LV2_URID midi_event, const LV2_Atom_Sequence* seq, uint32_t n,
                          Lv2PedalMoves* moves);

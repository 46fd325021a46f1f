// A MIDI expression pedal on the events port drives the pedal position, with no set-up: the
// expression controller (11) or the foot controller (4) on any channel, 7-bit, or 14-bit
// with their fine controllers (43 and 36). Each new value takes effect at its event's
// sample offset.
//
// A 7-bit pedal moves in steps of 0.8 %, which the formants would follow as audible steps, so
// each step is spread over a few milliseconds (PEDAL_GLIDE_MS) in short even steps before
// the engine's own tuning glide takes it from there: the ramp below.
//
// Everything here runs in the audio thread's block: no allocation, no waiting, and every
// host byte is checked before it is read. [audio thread; realtime-safe]
#pragma once

#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

// What the MIDI reader remembers between events: per controller pair (11 with 43, 4 with
// 36) the last coarse value and whether the pedal sends fine values at all.
struct Lv2PedalMidi {
  uint8_t coarse[2];       // last value of controller 11, 4
  bool coarse_seen[2];     // a coarse value came, so a fine one has something to refine
  bool fine_seen[2];       // a fine value came: this pedal is 14-bit
};

// Reads one MIDI message (a whole LV2 MIDI event's bytes). True with the pedal's new
// position in percent (0 heel .. 100 toe) when it is one of the pedal's controllers; every
// other message (notes, system exclusive, a message without its status byte, a short or
// malformed one) says nothing and changes nothing.
bool lv2_pedal_midi_read(Lv2PedalMidi* m, const uint8_t* bytes, uint32_t size, float* percent);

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
void lv2_pedal_read_block(Lv2PedalMidi* m, LV2_URID midi_event, const LV2_Atom_Sequence* seq, uint32_t n,
                          Lv2PedalMoves* moves);

// The glide of each move: PEDAL_GLIDE_STEPS even steps, one every PEDAL_GLIDE_STEP_SAMPLES
// samples, so that a move is spread over about 4 ms at 48 kHz (2 ms at 96 kHz: it is the
// steps the formants hear, not their time, that matter for roughness).
inline constexpr uint32_t PEDAL_GLIDE_STEPS = 12;
inline constexpr uint32_t PEDAL_GLIDE_STEP_SAMPLES = 16;

struct Lv2PedalGlide {
  float now;       // the position the engine was last given, percent
  float from, to;  // the move being glided, percent
  uint32_t step;   // steps taken of this move; PEDAL_GLIDE_STEPS: standing
  uint32_t wait;   // samples until the next step
};

// Starts gliding from where the pedal is to percent.
void lv2_pedal_glide_start(Lv2PedalGlide* g, float percent);

// Stands the pedal at percent at once (the host set the position port itself).
void lv2_pedal_glide_stand(Lv2PedalGlide* g, float percent);

// True while a move is still being glided.
inline bool lv2_pedal_gliding(const Lv2PedalGlide* g) { return g->step < PEDAL_GLIDE_STEPS; }

// The next step: the position to give the engine now; the step after it is `wait` samples on.
float lv2_pedal_glide_step(Lv2PedalGlide* g);

// A MIDI expression pedal driving the pedal position, shared by the adapters that take MIDI:
// the expression controller (11) or the foot controller (4) on any channel, 7-bit, or 14-bit
// with their fine controllers (43 and 36).
//
// A 7-bit pedal moves in steps of 0.8 %, which the formants would follow as audible steps, so
// each step is spread over a few milliseconds (PEDAL_GLIDE_MS) in short even steps before
// the engine's own tuning glide takes it from there: the glide below.
//
// [audio thread; realtime-safe: no allocation, no waiting, every byte checked before use]
#pragma once

#include <cstdint>

// What the MIDI reader remembers between events: per controller pair (11 with 43, 4 with
// 36) the last coarse value and whether the pedal sends fine values at all.
struct PedalMidi {
  uint8_t coarse[2];       // last value of controller 11, 4
  bool coarse_seen[2];     // a coarse value came, so a fine one has something to refine
  bool fine_seen[2];       // a fine value came: this pedal is 14-bit
};

// Reads one MIDI message (a whole event's bytes). True with the pedal's new position in
// percent (0 heel .. 100 toe) when it is one of the pedal's controllers; every other message
// (notes, system exclusive, a message without its status byte, a short or malformed one) says
// nothing and changes nothing.
bool pedal_midi_read(PedalMidi* m, const uint8_t* bytes, uint32_t size, float* percent);

// The glide of each move: PEDAL_GLIDE_STEPS even steps, one every PEDAL_GLIDE_STEP_SAMPLES
// samples, so that a move is spread over about 4 ms at 48 kHz (2 ms at 96 kHz: it is the
// steps the formants hear, not their time, that matter for roughness).
inline constexpr uint32_t PEDAL_GLIDE_STEPS = 12;
inline constexpr uint32_t PEDAL_GLIDE_STEP_SAMPLES = 16;

struct PedalGlide {
  float now;       // the position the engine was last given, percent
  float from, to;  // the move being glided, percent
  uint32_t step;   // steps taken of this move; PEDAL_GLIDE_STEPS: standing
  uint32_t wait;   // samples until the next step
};

// Starts gliding from where the pedal is to percent.
void pedal_glide_start(PedalGlide* g, float percent);

// Stands the pedal at percent at once (the host set the position itself).
void pedal_glide_stand(PedalGlide* g, float percent);

// True while a move is still being glided.
inline bool pedal_gliding(const PedalGlide* g) { return g->step < PEDAL_GLIDE_STEPS; }

// The next step: the position to give the engine now; the step after it is `wait` samples on.
float pedal_glide_step(PedalGlide* g);

// One stretch of a block the engine runs at one pedal position, from sample `from` to at most
// `to`: a step due at `from` is taken first (true, with the position to give the engine in
// *position), and the stretch ends where the next step falls due. The caller runs the engine
// over [from, the returned sample) and goes on from there. [audio thread; realtime-safe]
inline uint32_t pedal_glide_stretch(PedalGlide* g, uint32_t from, uint32_t to, bool* stepped, float* position) {
  *stepped = pedal_gliding(g) && g->wait == 0;
  if (*stepped) *position = pedal_glide_step(g);
  if (!pedal_gliding(g)) return to;
  const uint32_t end = g->wait < to - from ? from + g->wait : to;
  g->wait -= end - from;
  return end;
}

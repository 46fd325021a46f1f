// The MIDI pedal's reader and glide (see pedal.h).
#include "dsp/pedal.h"

namespace {

constexpr uint8_t MIDI_CONTROL_CHANGE = 0xB0;  // the status's high nibble; the low one is the channel

// The pedal's controllers: which pair each belongs to, and whether it is the fine half.
struct PedalController {
  uint8_t number;
  uint8_t pair;
  bool fine;
};
constexpr PedalController PEDAL_CONTROLLERS[] = {
    {11, 0, false},  // expression
    {43, 0, true},   // expression, fine
    {4, 1, false},   // foot controller
    {36, 1, true},   // foot controller, fine
};

const PedalController* pedal_controller(uint8_t number) {
  for (const PedalController& c : PEDAL_CONTROLLERS) {
    if (c.number == number) return &c;
  }
  return nullptr;
}

// A coarse value is 7 bits, full scale at 127, until the pedal has sent a fine value: from
// then on it is the top of 14 bits (the fine part reset to 0, as MIDI has it), full scale at
// 16383, which the fine value that follows completes.
float coarse_percent(const PedalMidi* m, uint8_t pair) {
  if (!m->fine_seen[pair]) return 100.0f * float(m->coarse[pair]) / 127.0f;
  return 100.0f * float(uint32_t{m->coarse[pair]} << 7) / 16383.0f;
}

float fine_percent(const PedalMidi* m, uint8_t pair, uint8_t fine) {
  return 100.0f * float((uint32_t{m->coarse[pair]} << 7) | fine) / 16383.0f;
}

}  // namespace

bool pedal_midi_read(PedalMidi* m, const uint8_t* bytes, uint32_t size, float* percent) {
  // A control change is three bytes: the status, then two data bytes below 0x80.
  if (size != 3 || (bytes[0] & 0xF0) != MIDI_CONTROL_CHANGE || bytes[1] > 0x7F || bytes[2] > 0x7F) return false;
  const PedalController* c = pedal_controller(bytes[1]);
  if (!c) return false;
  if (!c->fine) {
    m->coarse[c->pair] = bytes[2];
    m->coarse_seen[c->pair] = true;
    *percent = coarse_percent(m, c->pair);
    return true;
  }
  // A fine value refines a coarse one; alone it means nothing yet.
  if (!m->coarse_seen[c->pair]) return false;
  m->fine_seen[c->pair] = true;
  *percent = fine_percent(m, c->pair, bytes[2]);
  return true;
}

void pedal_glide_start(PedalGlide* g, float percent) {
  g->from = g->now;
  g->to = percent;
  g->step = 0;
  g->wait = 0;
}

void pedal_glide_stand(PedalGlide* g, float percent) {
  g->now = g->from = g->to = percent;
  g->step = PEDAL_GLIDE_STEPS;
  g->wait = 0;
}

float pedal_glide_step(PedalGlide* g) {
  ++g->step;
  g->now = g->step >= PEDAL_GLIDE_STEPS ? g->to : g->from + (g->to - g->from) * (float(g->step) / float(PEDAL_GLIDE_STEPS));
  g->wait = PEDAL_GLIDE_STEP_SAMPLES;
  return g->now;
}

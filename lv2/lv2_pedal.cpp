// The MIDI pedal on the events port (see lv2_pedal.h).
#include "lv2/lv2_pedal.h"

#include "lv2/lv2_sequence.h"

namespace {

// The offset in the block of an event's timestamp, kept from going back (events come in
// order; one that does not counts where the last one was).
uint32_t block_offset(int64_t frames, uint32_t n, uint32_t last) {
  uint32_t at = frames <= 0 ? 0 : frames >= int64_t{n} ? n - 1 : uint32_t(frames);
  return at < last ? last : at;
}

void add_move(Lv2PedalMoves* moves, uint32_t offset, float percent) {
  const uint32_t k = moves->count < LV2_PEDAL_MAX_MOVES ? moves->count++ : LV2_PEDAL_MAX_MOVES - 1;
  moves->offset[k] = offset;
  moves->percent[k] = percent;
}

}  // namespace

void lv2_pedal_read_block(PedalMidi* m, LV2_URID midi_event, const LV2_Atom_Sequence* seq, uint32_t n,
                          Lv2PedalMoves* moves) {
  moves->count = 0;
  if (midi_event == 0 || n == 0) return;
  uint32_t last = 0;
  lv2_sequence_for_each(seq, [&](const LV2_Atom_Event* ev) {
    if (ev->body.type != midi_event) return;
    float percent = 0;
    if (!pedal_midi_read(m, reinterpret_cast<const uint8_t*>(&ev->body + 1), ev->body.size, &percent)) return;
    last = block_offset(ev->time.frames, n, last);
    add_move(moves, last, percent);
  });
}

// Walking what a host put on the events port. Host bytes are never trusted: an item (an event
// of a sequence, a property of an object) counts only when its header and its whole body lie
// within the bytes left in its container, and the walk stops at the first that does not, so
// that what came before it still counts. Sizes are added in 64 bits, so a body size near 2^32
// cannot wrap round to a small step. [audio thread; realtime-safe]
#pragma once

#include <cstdint>

#include <lv2/atom/atom.h>

// Whether an item of this header size and body size fits in the bytes left.
inline bool lv2_item_fits(uint64_t header, uint32_t body_size, uint64_t left) {
  return left >= header && body_size <= left - header;
}

// The bytes from one item to the next: its header and its body padded to 8 bytes.
inline uint64_t lv2_item_step(uint64_t header, uint32_t body_size) {
  return header + ((uint64_t{body_size} + 7) & ~uint64_t{7});
}

// Calls visit(event) for each whole event of a sequence, in order. The sequence's size counts
// its 8-byte body header and then the events; a null sequence has none.
template <typename Visit>
void lv2_sequence_for_each(const LV2_Atom_Sequence* seq, Visit visit) {
  if (!seq || seq->atom.size <= sizeof(LV2_Atom_Sequence_Body)) return;
  const auto* events = reinterpret_cast<const uint8_t*>(&seq->body + 1);
  uint64_t left = seq->atom.size - sizeof(LV2_Atom_Sequence_Body);
  constexpr uint64_t header = sizeof(LV2_Atom_Event);
  while (left >= header) {
    const auto* ev = reinterpret_cast<const LV2_Atom_Event*>(events);
    if (!lv2_item_fits(header, ev->body.size, left)) return;
    visit(ev);
    const uint64_t n = lv2_item_step(header, ev->body.size);
    if (n >= left) return;
    events += n;
    left -= n;
  }
}

// time:Position events into the engine's TransportInfo.
#include "lv2/lv2_transport.h"

#include <cstring>

#include "lv2/lv2_sequence.h"


namespace {

// What one block's events said; `found` holds the TRANSPORT_* bit of every field seen.
struct BlockTime {
  uint32_t found;
  float speed;
  float bpm;
  double beat;
  float beats_per_bar;
  int32_t beat_unit;
  int64_t bar;
  float bar_beat;
};

// Hosts write speed, tempo, beats per bar and bar beat as floats, beat as a double, beat unit
// as an int and bar as a long. The atom type is not checked, so a host that sends an int where
// a float is usual still gets its bits read as a float; but a body too short for the read is
// skipped, so that a malformed atom never makes us read past its end.
bool read_body(const LV2_Atom* atom, void* out, uint32_t size) {
  if (atom->size < size) return false;
  std::memcpy(out, LV2_ATOM_BODY_CONST(atom), size);
  return true;
}

// One time:Position property the block takes: which bit it sets and where its body goes.
struct PositionField {
  LV2_URID key;
  uint32_t bit;
  void* out;
  uint32_t size;
};

// The first property of each key counts, as in the atom utility's object query.
void read_position(BlockTime* b, const Lv2Urids* u, const uint8_t* props, uint64_t left) {
  const PositionField fields[] = {
      {u->time_speed, TRANSPORT_SPEED, &b->speed, sizeof b->speed},
      {u->time_bpm, TRANSPORT_TEMPO, &b->bpm, sizeof b->bpm},
      {u->time_beat, TRANSPORT_BEAT, &b->beat, sizeof b->beat},
      {u->time_beats_per_bar, TRANSPORT_NUMERATOR, &b->beats_per_bar, sizeof b->beats_per_bar},
      {u->time_beat_unit, TRANSPORT_DENOMINATOR, &b->beat_unit, sizeof b->beat_unit},
      {u->time_bar, TRANSPORT_BAR, &b->bar, sizeof b->bar},
      {u->time_bar_beat, TRANSPORT_BAR_BEAT, &b->bar_beat, sizeof b->bar_beat},
  };
  uint32_t seen = 0;
  constexpr uint64_t header = sizeof(LV2_Atom_Property_Body);
  while (left >= header) {
    const auto* prop = reinterpret_cast<const LV2_Atom_Property_Body*>(props);
    if (!lv2_item_fits(header, prop->value.size, left)) return;
    for (const PositionField& f : fields) {
      if (prop->key != f.key || (seen & f.bit)) continue;
      seen |= f.bit;
      if (read_body(&prop->value, f.out, f.size)) b->found |= f.bit;
      break;
    }
    const uint64_t n = lv2_item_step(header, prop->value.size);
    if (n >= left) return;
    props += n;
    left -= n;
  }
}

// An event counts when its body is a whole object (plain or blank) of type time:Position.
void read_event(BlockTime* b, const Lv2Urids* u, const LV2_Atom_Event* ev) {
  const LV2_Atom& body = ev->body;
  if (body.type != u->atom_object && body.type != u->atom_blank) return;
  if (body.size < sizeof(LV2_Atom_Object_Body)) return;
  const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&body);
  if (obj->body.otype != u->time_position) return;
  const auto* props = reinterpret_cast<const uint8_t*>(&obj->body + 1);
  read_position(b, u, props, body.size - sizeof(LV2_Atom_Object_Body));
}

// Timestamps are not used: the engine takes the transport once per block.
void read_events(BlockTime* b, const Lv2Urids* u, const LV2_Atom_Sequence* seq) {
  lv2_sequence_for_each(seq, [&](const LV2_Atom_Event* ev) { read_event(b, u, ev); });
}

// A field that persists: changed when it was not known before or differs (NaN differs).
template <typename T>
void update_persistent(TransportInfo* t, uint32_t bit, T* field, T value) {
  if (!(t->valid & bit) || *field != value) {
    t->changed |= bit;
    *field = value;
  }
  t->valid |= bit;
}

// A field known only in blocks that carry it: when absent, a valid one changes to invalid.
template <typename T>
void update_per_block(TransportInfo* t, uint32_t bit, T* field, bool found, T value) {
  if (found) {
    update_persistent(t, bit, field, value);
  } else if (t->valid & bit) {
    t->changed |= bit;
    t->valid &= ~bit;
  }
}

// Speed also carries the rolling state: starting or stopping (one of the two speeds 0) changes
// both, any other difference only the speed.
void update_speed(TransportInfo* t, float speed) {
  const bool known = (t->valid & TRANSPORT_SPEED) != 0;
  const bool differs = t->speed != speed;
  if (!known || (differs && t->speed * speed == 0.0f)) {
    t->changed |= TRANSPORT_ROLLING | TRANSPORT_SPEED;
  } else if (differs) {
    t->changed |= TRANSPORT_SPEED;
  }
  t->valid |= TRANSPORT_ROLLING | TRANSPORT_SPEED;
  t->rolling = speed != 0.0f ? 1 : 0;  // a NaN speed counts as rolling
  t->speed = speed;
}

}  // namespace

void lv2_transport_read(TransportInfo* t, const Lv2Urids* urids, const LV2_Atom_Sequence* seq) {
  // Most blocks carry no event: then only the fields valid for one block change, to invalid,
  // as below (this runs before the block's first sample, where every instruction counts).
  if (!seq || seq->atom.size <= sizeof(LV2_Atom_Sequence_Body)) {
    constexpr uint32_t kPerBlock = TRANSPORT_BEAT | TRANSPORT_BAR | TRANSPORT_BAR_BEAT;
    t->changed = t->valid & kPerBlock;
    t->valid &= ~kPerBlock;
    return;
  }
  BlockTime b{};
  read_events(&b, urids, seq);

  t->changed = 0;
  if (b.found & TRANSPORT_SPEED) update_speed(t, b.speed);
  if (b.found & TRANSPORT_TEMPO) update_persistent(t, TRANSPORT_TEMPO, &t->tempo, b.bpm);
  if (b.found & TRANSPORT_NUMERATOR)
    update_persistent(t, TRANSPORT_NUMERATOR, &t->numerator, b.beats_per_bar);
  if (b.found & TRANSPORT_DENOMINATOR)
    update_persistent(t, TRANSPORT_DENOMINATOR, &t->denominator, static_cast<uint32_t>(b.beat_unit));
  update_per_block(t, TRANSPORT_BEAT, &t->beat, (b.found & TRANSPORT_BEAT) != 0, b.beat);
  update_per_block(t, TRANSPORT_BAR, &t->bar, (b.found & TRANSPORT_BAR) != 0, static_cast<uint64_t>(b.bar));
  update_per_block(t, TRANSPORT_BAR_BEAT, &t->bar_beat, (b.found & TRANSPORT_BAR_BEAT) != 0, b.bar_beat);
}

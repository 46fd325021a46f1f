// time:Position events into the engine's TransportInfo.
#include "lv2/lv2_transport.h"

#include <cstring>

#include <lv2/atom/util.h>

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
  if (!atom || atom->size < size) return false;
  std::memcpy(out, LV2_ATOM_BODY_CONST(atom), size);
  return true;
}

void read_position(BlockTime* b, const Lv2Urids* u, const LV2_Atom_Object* obj) {
  const LV2_Atom *speed = nullptr, *bpm = nullptr, *beat = nullptr, *bpb = nullptr,
                 *unit = nullptr, *bar = nullptr, *bar_beat = nullptr;
  LV2_Atom_Object_Query q[] = {
      {u->time_speed, &speed},      {u->time_bpm, &bpm},         {u->time_beat, &beat},
      {u->time_beats_per_bar, &bpb}, {u->time_beat_unit, &unit}, {u->time_bar, &bar},
      {u->time_bar_beat, &bar_beat}, LV2_ATOM_OBJECT_QUERY_END,
  };
  lv2_atom_object_query(obj, q);
  if (read_body(speed, &b->speed, sizeof b->speed)) b->found |= TRANSPORT_SPEED;
  if (read_body(bpm, &b->bpm, sizeof b->bpm)) b->found |= TRANSPORT_TEMPO;
  if (read_body(beat, &b->beat, sizeof b->beat)) b->found |= TRANSPORT_BEAT;
  if (read_body(bpb, &b->beats_per_bar, sizeof b->beats_per_bar)) b->found |= TRANSPORT_NUMERATOR;
  if (read_body(unit, &b->beat_unit, sizeof b->beat_unit)) b->found |= TRANSPORT_DENOMINATOR;
  if (read_body(bar, &b->bar, sizeof b->bar)) b->found |= TRANSPORT_BAR;
  if (read_body(bar_beat, &b->bar_beat, sizeof b->bar_beat)) b->found |= TRANSPORT_BAR_BEAT;
}

void read_events(BlockTime* b, const Lv2Urids* u, const LV2_Atom_Sequence* seq) {
  // Timestamps are not used: the engine takes the transport once per block.
  LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
    const LV2_Atom& body = ev->body;
    if (body.type != u->atom_object && body.type != u->atom_blank) continue;
    const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&body);
    if (obj->body.otype == u->time_position) read_position(b, u, obj);
  }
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
  BlockTime b{};
  if (seq && seq->atom.size > sizeof(LV2_Atom_Sequence_Body)) read_events(&b, urids, seq);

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

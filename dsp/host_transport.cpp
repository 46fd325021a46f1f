#include "dsp/host_transport.h"

#include <limits>

namespace {

constexpr uint32_t kReportedFields = TRANSPORT_ROLLING | TRANSPORT_SPEED | TRANSPORT_TEMPO | TRANSPORT_POSITION |
                                     TRANSPORT_NUMERATOR | TRANSPORT_DENOMINATOR;

// Marks a field valid with a new value, setting its changed bit when it was invalid or
// differs.
template <typename T>
void take_field(TransportInfo* t, uint32_t bit, T* field, T value) {
  if (!(t->valid & bit) || *field != value) {
    t->changed |= bit;
    *field = value;
  }
  t->valid |= bit;
}

// The host's tempo as the engine's float. Converting a double beyond the float range is
// undefined, so such a tempo (1e300) becomes an infinity; the engine ignores it, like every
// tempo that is not finite and positive, and keeps the last one.
float tempo_as_float(double bpm) {
  using limits = std::numeric_limits<float>;
  if (bpm > limits::max()) return limits::infinity();
  if (bpm < -limits::max()) return -limits::infinity();
  return static_cast<float>(bpm);  // NaN stays NaN
}

// A field the host stopped sending becomes invalid, and changed for this block.
void drop_fields(TransportInfo* t, uint32_t bits) {
  t->changed |= t->valid & bits;
  t->valid &= ~bits;
}

}  // namespace

void host_transport_update(TransportInfo* t, const HostTransport* h) {
  t->changed = 0;
  if (!h->present) {
    drop_fields(t, kReportedFields);
    return;
  }
  const uint8_t playing = h->playing ? 1 : 0;
  if (!(t->valid & TRANSPORT_ROLLING) || t->rolling != playing) {
    t->changed |= TRANSPORT_ROLLING | TRANSPORT_SPEED;
    t->rolling = playing;
    t->speed = playing ? 1.0f : 0.0f;
  }
  t->valid |= TRANSPORT_ROLLING | TRANSPORT_SPEED;
  if (h->has_tempo) {
    take_field(t, TRANSPORT_TEMPO, &t->tempo, tempo_as_float(h->tempo));
  } else {
    drop_fields(t, TRANSPORT_TEMPO);
  }
  if (h->has_position) {
    take_field(t, TRANSPORT_POSITION, &t->position, h->position);
  } else {
    drop_fields(t, TRANSPORT_POSITION);
  }
  if (h->has_signature) {
    take_field(t, TRANSPORT_NUMERATOR, &t->numerator, static_cast<float>(h->numerator));
    take_field(t, TRANSPORT_DENOMINATOR, &t->denominator, static_cast<uint32_t>(h->denominator));
  } else {
    drop_fields(t, TRANSPORT_NUMERATOR | TRANSPORT_DENOMINATOR);
  }
}

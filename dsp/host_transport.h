// A host's transport as the formats that report it whole every block (VST3's process context,
// CLAP's transport) state it, and its mapping into the engine's TransportInfo, shared by their
// adapters so that the same transport gives the same engine input. [audio thread; realtime-safe]
#pragma once

#include <cstdint>

#include "dsp/engine.h"

// One block's report; each value means something only with its flag.
struct HostTransport {
  bool present;         // the host reports a transport at all
  bool playing;         // it rolls
  bool has_tempo;
  double tempo;         // BPM
  bool has_position;
  double position;      // song position, quarter notes
  bool has_signature;
  int32_t numerator;    // beats per bar
  int32_t denominator;  // beat unit
};

// Brings t in line with this block's report, rebuilding its changed mask: rolling and speed
// (1 or 0) follow playing, a field the host stopped reporting becomes invalid (and changed),
// and without any report every field the formats can state is dropped.
void host_transport_update(TransportInfo* t, const HostTransport* h);

// The host's transport, from time:Position atoms into the engine's TransportInfo.
#pragma once

#include <lv2/atom/atom.h>

#include "dsp/engine.h"
#include "lv2/lv2_plugin.h"

// Reads one block's events into t. Every time:Position object counts, in order; a property of a
// later event overwrites that of an earlier one, a property missing from it keeps the earlier
// value. Then t's changed mask is cleared and rebuilt: speed, tempo and the time signature
// persist across blocks once known, while beat, bar and bar beat are valid only in a block
// that carries them. A null sequence (no map, port 2 unconnected) reads as a block without
// events. Every event, object and property is checked against the bytes left in its container
// before it is read: the first that does not fit ends the walk of that container, and what
// came before it still counts. [audio thread; realtime-safe]
void lv2_transport_read(TransportInfo* t, const Lv2Urids* urids, const LV2_Atom_Sequence* seq);

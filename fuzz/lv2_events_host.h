// What the events-port fuzz target and its seed writer share: one URID map giving the same ids
// in both, so that seeds written with the forge mean the same to the plug-in the fuzzer runs.
#pragma once

#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

// URIs get ids 1, 2, ... in the order they are first mapped. The URIs a time:Position
// sequence and a MIDI pedal's events are made of come first, in a fixed order, so the ids are
// small (easy for the fuzzer to hit) and the same in the writer and in the target.
struct Lv2EventsUrids {
  std::vector<std::string> uris;
  LV2_URID_Map map;
};

inline LV2_URID lv2_events_map_fn(LV2_URID_Map_Handle handle, const char* uri) {
  auto* t = static_cast<Lv2EventsUrids*>(handle);
  for (size_t i = 0; i < t->uris.size(); ++i)
    if (t->uris[i] == uri) return static_cast<LV2_URID>(i + 1);
  t->uris.emplace_back(uri);
  return static_cast<LV2_URID>(t->uris.size());
}

inline void lv2_events_urids_init(Lv2EventsUrids* t) {
  t->map = {t, lv2_events_map_fn};
  const char* const known[] = {
      LV2_ATOM__Sequence, LV2_ATOM__Object,         LV2_ATOM__Blank,  LV2_ATOM__Float,
      LV2_ATOM__Double,   LV2_ATOM__Int,            LV2_ATOM__Long,   LV2_TIME__Position,
      LV2_TIME__speed,    LV2_TIME__beatsPerMinute, LV2_TIME__beat,   LV2_TIME__beatsPerBar,
      LV2_TIME__beatUnit, LV2_TIME__bar,            LV2_TIME__barBeat, LV2_MIDI__MidiEvent,
  };
  for (const char* uri : known) lv2_events_map_fn(t, uri);
}

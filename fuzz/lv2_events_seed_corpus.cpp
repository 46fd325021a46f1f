// Writes the seed corpus of the events-port fuzzer into the folder named on the command line:
// sequence bodies (what follows the atom header) forged as hosts write them, with every
// time:Position property, a MIDI pedal's controllers among other MIDI, and the malformed sizes
// and values hosts were seen to send, so the fuzzer starts from every structure the plug-in
// reads.
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>

#include "fuzz/lv2_events_host.h"

namespace {

struct Position {
  float speed = 1.0f;
  float bpm = 120.0f;
  double beat = 3.25;
  float beats_per_bar = 4.0f;
  int32_t beat_unit = 4;
  int64_t bar = 0;
  float bar_beat = 3.25f;
};

struct Forge {
  Lv2EventsUrids urids;
  LV2_Atom_Forge forge;
  alignas(8) uint8_t buffer[4096];
  LV2_URID id(const char* uri) { return urids.map.map(&urids, uri); }
};

void begin(Forge* f, LV2_Atom_Forge_Frame* seq) {
  lv2_atom_forge_init(&f->forge, &f->urids.map);
  lv2_atom_forge_set_buffer(&f->forge, f->buffer, sizeof f->buffer);
  lv2_atom_forge_sequence_head(&f->forge, seq, 0);
}

void add_position(Forge* f, const Position& p, const char* object_type) {
  LV2_Atom_Forge* g = &f->forge;
  lv2_atom_forge_frame_time(g, 0);
  LV2_Atom_Forge_Frame obj;
  lv2_atom_forge_object(g, &obj, 0, f->id(object_type));
  lv2_atom_forge_key(g, f->id(LV2_TIME__speed));
  lv2_atom_forge_float(g, p.speed);
  lv2_atom_forge_key(g, f->id(LV2_TIME__beatsPerMinute));
  lv2_atom_forge_float(g, p.bpm);
  lv2_atom_forge_key(g, f->id(LV2_TIME__beat));
  lv2_atom_forge_double(g, p.beat);
  lv2_atom_forge_key(g, f->id(LV2_TIME__beatsPerBar));
  lv2_atom_forge_float(g, p.beats_per_bar);
  lv2_atom_forge_key(g, f->id(LV2_TIME__beatUnit));
  lv2_atom_forge_int(g, p.beat_unit);
  lv2_atom_forge_key(g, f->id(LV2_TIME__bar));
  lv2_atom_forge_long(g, p.bar);
  lv2_atom_forge_key(g, f->id(LV2_TIME__barBeat));
  lv2_atom_forge_float(g, p.bar_beat);
  lv2_atom_forge_pop(g, &obj);
}

// The sequence body: the bytes after the atom header, which the fuzz target supplies.
std::string body(Forge* f, LV2_Atom_Forge_Frame* seq) {
  lv2_atom_forge_pop(&f->forge, seq);
  const auto* atom = reinterpret_cast<const LV2_Atom*>(f->buffer);
  return std::string(reinterpret_cast<const char*>(f->buffer + sizeof(LV2_Atom)), atom->size);
}

// One MIDI event at frames, its bytes as they are.
void add_midi(Forge* f, int64_t frames, const std::vector<uint8_t>& bytes) {
  lv2_atom_forge_frame_time(&f->forge, frames);
  lv2_atom_forge_atom(&f->forge, uint32_t(bytes.size()), f->id(LV2_MIDI__MidiEvent));
  lv2_atom_forge_write(&f->forge, bytes.data(), uint32_t(bytes.size()));
}

std::string midi_sequence(const std::vector<std::pair<int64_t, std::vector<uint8_t>>>& events) {
  Forge f;
  lv2_events_urids_init(&f.urids);
  LV2_Atom_Forge_Frame seq;
  begin(&f, &seq);
  for (const auto& e : events) add_midi(&f, e.first, e.second);
  return body(&f, &seq);
}

std::string sequence_of(const std::vector<Position>& events, const char* object_type = LV2_TIME__Position) {
  Forge f;
  lv2_events_urids_init(&f.urids);
  LV2_Atom_Forge_Frame seq;
  begin(&f, &seq);
  for (const Position& p : events) add_position(&f, p, object_type);
  return body(&f, &seq);
}

// The same bytes with a 32-bit size written at an offset into the body.
std::string with_size(std::string bytes, size_t at, uint32_t size) {
  std::memcpy(&bytes[at], &size, 4);
  return bytes;
}

bool write_file(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lv2_events_seed_corpus <folder>\n");
    return 2;
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Position stopped, fast, bad_tempo, bad_speed, huge;
  stopped.speed = 0.0f;
  fast.speed = 2.0f;
  fast.bpm = 300.0f;
  bad_tempo.bpm = nan;
  bad_speed.speed = -inf;
  huge.bpm = 3e38f;
  huge.beat = 1e300;
  huge.bar = std::numeric_limits<int64_t>::max();
  const std::string one = sequence_of({Position{}});
  // Offsets into the body: 8 bytes of unit and padding, the event's 8-byte time, then the
  // object atom's size, its id and type, and the first property (speed) with its value size.
  const size_t object_size = 8 + 8, first_value_size = object_size + 8 + 8 + 8;
  const struct {
    const char* name;
    std::string bytes;
  } seeds[] = {
      {"empty", ""},
      {"header-only", std::string(8, '\0')},
      {"one-position", one},
      {"two-positions", sequence_of({stopped, fast})},
      {"not-a-position", sequence_of({Position{}}, LV2_TIME__Rate)},
      {"nan-tempo", sequence_of({bad_tempo})},
      {"infinite-speed", sequence_of({bad_speed})},
      {"huge-values", sequence_of({huge})},
      {"value-size-fffffff0", with_size(one, first_value_size, 0xFFFFFFF0u)},
      {"object-size-fffffff8", with_size(one, object_size, 0xFFFFFFF8u)},
      {"object-size-0", with_size(one, object_size, 0)},
      {"object-cuts-a-property", with_size(one, object_size, 8 + 16 + 2)},
      {"object-beyond-sequence", one.substr(0, one.size() - 8)},
      {"pedal-7-bit", midi_sequence({{0, {0xB0, 11, 0}}, {20, {0xB3, 11, 64}}, {63, {0xBF, 4, 127}}})},
      {"pedal-14-bit", midi_sequence({{5, {0xB0, 11, 100}}, {5, {0xB0, 43, 99}}, {40, {0xB0, 4, 1}}, {41, {0xB0, 36, 7}}})},
      {"midi-junk", midi_sequence({{0, {0x90, 60, 100}}, {1, {0xF0, 0x7E, 0x7F, 0xF7}}, {2, {11, 64}},
                                   {3, {0xB0, 11}}, {4, {0xB0, 0x8B, 0x40}}, {-5, {0xB0, 11, 9}}, {1 << 30, {0xB0, 11, 1}}})},
  };
  for (const auto& s : seeds) {
    if (!write_file(argv[1], s.name, s.bytes)) {
      std::fprintf(stderr, "lv2_events_seed_corpus: cannot write %s/%s\n", argv[1], s.name);
      return 1;
    }
  }
  return 0;
}

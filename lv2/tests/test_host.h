// A small LV2 host for the tests: a URID map and unmap, a log that keeps what it was told,
// the plug-in loaded either through lilv (discovery from the bundle, as a real host does) or
// straight from its binary (dlopen / LoadLibrary, which is all the Windows build has), port
// buffers, time:Position events and an in-memory state store.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/lv2_plugin.h"

#ifndef YAWPA_LV2_BUNDLE_DIR
#error "YAWPA_LV2_BUNDLE_DIR must name the built bundle folder"
#endif

// URI <-> URID, as a host keeps them.
struct UridTable {
  std::map<std::string, LV2_URID> ids;
  std::vector<std::string> uris;  // uris[id - 1]
  LV2_URID_Map map;
  LV2_URID_Unmap unmap;
};
void urid_table_init(UridTable* t);
LV2_URID urid_of(UridTable* t, const char* uri);

// Everything logged, with the level URID of each message.
struct LogRecord {
  std::vector<std::pair<LV2_URID, std::string>> messages;
  LV2_Log_Log log;
};
void log_record_init(LogRecord* r);

// One time:Position event; only the properties marked present are written.
struct TimeEvent {
  bool has_speed = false;
  float speed = 0;
  bool has_bpm = false;
  float bpm = 0;
  bool has_beat = false;
  double beat = 0;
  bool has_bar = false;
  int64_t bar = 0;
  bool has_bar_beat = false;
  float bar_beat = 0;
  bool has_signature = false;
  float beats_per_bar = 4;
  int32_t beat_unit = 4;
};

// One event of a mixed sequence: a MIDI message's bytes, or (with is_time) a time:Position.
struct HostEvent {
  int64_t frames = 0;
  std::vector<uint8_t> midi;
  bool is_time = false;
  TimeEvent time;
};

// How the test reaches the binary.
enum class LoadVia { Lilv, Binary };

// How this build's tests load the plug-in: through Debian's lilv where it exists (Linux), else
// by loading the binary directly (the Windows build under Wine).
#if defined(YAWPA_TEST_WITH_LILV)
inline constexpr LoadVia TEST_HOST_VIA = LoadVia::Lilv;
#else
inline constexpr LoadVia TEST_HOST_VIA = LoadVia::Binary;
#endif

struct TestHost {
  UridTable urids;
  LogRecord log;
  LV2_Feature map_feature, unmap_feature, log_feature;
  std::vector<const LV2_Feature*> features;  // null-terminated
  void* library = nullptr;                   // Binary: the loaded module
  void* lilv_world = nullptr;                // Lilv: LilvWorld*
  const void* lilv_plugin = nullptr;         // Lilv: const LilvPlugin*
  void* lilv_instance = nullptr;             // Lilv: LilvInstance*
  const LV2_Descriptor* (*entry)(uint32_t) = nullptr;  // Binary: lv2_descriptor
  const LV2_Descriptor* descriptor = nullptr;
  LV2_Handle handle = nullptr;
  // Port buffers. The control ports start at the .ttl defaults (port 34 = enabled = 1).
  float controls[LV2_PORT_COUNT] = {};
  std::vector<float> in, out;
  alignas(8) uint8_t events[8192] = {};
};

// Which features instantiate gets.
enum HostFeatures : uint32_t { FEATURE_MAP = 1, FEATURE_LOG = 2, FEATURE_ALL = 3 };

// Loads the descriptor (false with a reason in *why on failure); instantiates at fs with the
// chosen features. Ports are left unconnected.
bool test_host_load(TestHost* h, LoadVia via, std::string* why);
bool test_host_instantiate(TestHost* h, double fs, uint32_t features);
void test_host_close(TestHost* h);

// The plug-in record itself, for checks on what reached the engine.
Lv2Plugin* test_host_plugin(TestHost* h);

// Connects audio (n samples of capacity), the event port, and every control port.
void test_host_connect_all(TestHost* h, uint32_t capacity);
// An empty sequence in the event port, or one with the given time events.
void test_host_set_events(TestHost* h, const std::vector<TimeEvent>& events);
// A sequence of MIDI and time events, at their frames, in the given order.
void test_host_set_sequence(TestHost* h, const std::vector<HostEvent>& events);

// The plug-in's state interface (null when the plug-in does not offer one).
const LV2_State_Interface* test_host_state(TestHost* h);

// The file path of the binary inside the built bundle.
std::string test_bundle_binary();

// An in-memory state store: the host side of save and restore.
struct StateStore {
  struct Item {
    std::vector<uint8_t> value;
    uint32_t type = 0, flags = 0;
  };
  std::map<LV2_URID, Item> items;
  int store_calls = 0;
  LV2_State_Status store_result = LV2_STATE_SUCCESS;  // what store answers
};
LV2_State_Status state_store_fn(LV2_State_Handle handle, uint32_t key, const void* value,
                                size_t size, uint32_t type, uint32_t flags);
const void* state_retrieve_fn(LV2_State_Handle handle, uint32_t key, size_t* size,
                              uint32_t* type, uint32_t* flags);

// The tests' LV2 host.
#include "test_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <lv2/atom/forge.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(YAWPA_TEST_WITH_LILV)
#include <lilv/lilv.h>
#endif

#include "yawpa_settings.h"

namespace {

// Acts as the LV2 host for the tests: it loads the plug-in, gives it features backed by its own
// URID table and log, connects port buffers and keeps saved state in memory. The calls run in
// order: load, instantiate, connect, and close at the end. Loading the binary yields the
// descriptor at once, while lilv yields it only at instantiate. The plug-in gets raw pointers into
// the TestHost, so that has to stay at one address while in use.
LV2_URID map_fn(LV2_URID_Map_Handle handle, const char* uri) {
  return urid_of(static_cast<UridTable*>(handle), uri);
}

// Ids start at 1, so id 1 is uris[0]; 0 and ids past the end give null.
const char* unmap_fn(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
  auto* t = static_cast<UridTable*>(handle);
  return urid >= 1 && urid <= t->uris.size() ? t->uris[urid - 1].c_str() : nullptr;
}

int log_vprintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list ap) {
  char text[1024];
  // A longer message is cut to 1023 characters in the record, but n is still its full formatted
  // length.
  const int n = std::vsnprintf(text, sizeof text, fmt, ap);
  static_cast<LogRecord*>(handle)->messages.emplace_back(type, text);
  return n;
}

int log_printf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = log_vprintf(handle, type, fmt, ap);
  va_end(ap);
  return n;
}

// Windows programs under Wine see the Unix root as drive Z:.
std::string native_path(std::string path) {
#if defined(_WIN32)
  // /a/b becomes Z:\a\b; a relative path only has its slashes turned.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
#endif
  return path;
}

bool load_binary(TestHost* h, std::string* why) {
  const std::string path = native_path(test_bundle_binary());
  using DescriptorFn = const LV2_Descriptor* (*)(uint32_t);
  DescriptorFn entry = nullptr;
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    *why = "LoadLibrary failed for " + path;
    return false;
  }
  // Stored before the export lookup, so test_host_close can unload the module even if the rest of
  // the load fails.
  h->library = module;
  entry = reinterpret_cast<DescriptorFn>(reinterpret_cast<void*>(GetProcAddress(module, "lv2_descriptor")));
#else
  // RTLD_NOW makes an unresolved function fail here, with a dlerror text, and not at its first
  // call in a test.
  h->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h->library) {
    *why = std::string("dlopen failed: ") + dlerror();
    return false;
  }
  entry = reinterpret_cast<DescriptorFn>(dlsym(h->library, "lv2_descriptor"));
#endif
  if (!entry) {
    *why = "no lv2_descriptor export";
    return false;
  }
  h->entry = entry;
  h->descriptor = entry(0);
  if (!h->descriptor) *why = "lv2_descriptor(0) is null";
  return h->descriptor != nullptr;
}

#if defined(YAWPA_TEST_WITH_LILV)
bool load_lilv(TestHost* h, std::string* why) {
  LilvWorld* world = lilv_world_new();
  h->lilv_world = world;
  LilvNode* bundle = lilv_new_file_uri(world, nullptr, YAWPA_LV2_BUNDLE_DIR "/");
  // Loads this one bundle and not the system's plug-ins, so an installed copy cannot be found in
  // its place.
  lilv_world_load_bundle(world, bundle);
  lilv_node_free(bundle);
  LilvNode* uri = lilv_new_uri(world, YAWPA_LV2_URI);
  h->lilv_plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
  lilv_node_free(uri);
  if (!h->lilv_plugin) *why = "lilv does not find " YAWPA_LV2_URI " in " YAWPA_LV2_BUNDLE_DIR;
  return h->lilv_plugin != nullptr;
}
#endif

}  // namespace

// Both features carry t as their handle, so the table must not be copied or moved after this.
void urid_table_init(UridTable* t) {
  t->map = {t, map_fn};
  t->unmap = {t, unmap_fn};
}

// A new URI is appended and takes the new table size as its id: the first gets 1, the second 2. A
// known URI keeps its id, and 0, which LV2 reserves, is never given out.
LV2_URID urid_of(UridTable* t, const char* uri) {
  auto it = t->ids.find(uri);
  if (it != t->ids.end()) return it->second;
  t->uris.emplace_back(uri);
  const auto id = static_cast<LV2_URID>(t->uris.size());
  t->ids.emplace(uri, id);
  return id;
}

void log_record_init(LogRecord* r) { r->log = {r, log_printf, log_vprintf}; }

std::string test_bundle_binary() { return YAWPA_LV2_BUNDLE_DIR "/" YAWPA_LV2_BINARY; }

bool test_host_load(TestHost* h, LoadVia via, std::string* why) {
  urid_table_init(&h->urids);
  log_record_init(&h->log);
#if defined(YAWPA_TEST_WITH_LILV)
  if (via == LoadVia::Lilv) return load_lilv(h, why);
#else
  if (via == LoadVia::Lilv) {
    *why = "this build has no lilv";
    return false;
  }
#endif
  return load_binary(h, why);
}

// Builds the list from members of h, so the pointers outlive this call. Unmap is given whatever
// the flags say: FEATURE_LOG alone gives unmap and log, but no map.
bool test_host_instantiate(TestHost* h, double fs, uint32_t features) {
  h->map_feature = {LV2_URID__map, &h->urids.map};
  h->unmap_feature = {LV2_URID__unmap, &h->urids.unmap};
  h->log_feature = {LV2_LOG__log, &h->log.log};
  h->features.clear();
  if (features & FEATURE_MAP) h->features.push_back(&h->map_feature);
  h->features.push_back(&h->unmap_feature);
  if (features & FEATURE_LOG) h->features.push_back(&h->log_feature);
  h->features.push_back(nullptr);
#if defined(YAWPA_TEST_WITH_LILV)
  if (h->lilv_plugin) {
    auto* instance = lilv_plugin_instantiate(static_cast<const LilvPlugin*>(h->lilv_plugin), fs, h->features.data());
    h->lilv_instance = instance;
    if (!instance) return false;
    h->descriptor = lilv_instance_get_descriptor(instance);
    h->handle = lilv_instance_get_handle(instance);
    return true;
  }
#endif
  h->handle = h->descriptor->instantiate(h->descriptor, fs, YAWPA_LV2_BUNDLE_DIR "/", h->features.data());
  return h->handle != nullptr;
}

// Works after a failed load and when called twice, as each resource is checked and then set to
// null. The library goes last because the code of cleanup lives in it.
void test_host_close(TestHost* h) {
#if defined(YAWPA_TEST_WITH_LILV)
  if (h->lilv_instance) {
    lilv_instance_free(static_cast<LilvInstance*>(h->lilv_instance));  // runs cleanup
    // Keeps the direct path below from running cleanup a second time.
    h->handle = nullptr;
  }
  if (h->lilv_world) lilv_world_free(static_cast<LilvWorld*>(h->lilv_world));
  h->lilv_instance = nullptr;
  h->lilv_world = nullptr;
#endif
  if (h->handle) h->descriptor->cleanup(h->handle);
  h->handle = nullptr;
#if defined(_WIN32)
  if (h->library) FreeLibrary(static_cast<HMODULE>(h->library));
#else
  if (h->library) dlclose(h->library);
#endif
  h->library = nullptr;
}

Lv2Plugin* test_host_plugin(TestHost* h) { return static_cast<Lv2Plugin*>(h->handle); }

// Needs a live handle. The audio buffers are sized before they are connected, because assign can
// move them.
void test_host_connect_all(TestHost* h, uint32_t capacity) {
  h->in.assign(capacity, 0.0f);
  h->out.assign(capacity, 0.0f);
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) h->controls[LV2_PORT_FIRST_INPUT + p] = lv2_port_rows[p].def;
  h->controls[LV2_PORT_ENABLED] = 1.0f;
  h->descriptor->connect_port(h->handle, LV2_PORT_AUDIO_IN, h->in.data());
  h->descriptor->connect_port(h->handle, LV2_PORT_AUDIO_OUT, h->out.data());
  // The port holds a valid empty sequence before it is connected. Later calls rewrite the same
  // array, so no reconnect is needed.
  test_host_set_events(h, {});
  h->descriptor->connect_port(h->handle, LV2_PORT_EVENTS, h->events);
  for (uint32_t port = LV2_PORT_FIRST_INPUT; port < LV2_PORT_COUNT; ++port)
    h->descriptor->connect_port(h->handle, port, &h->controls[port]);
}

namespace {

void forge_time(LV2_Atom_Forge& forge, UridTable* u, const TimeEvent& e) {
  LV2_Atom_Forge_Frame obj;
  lv2_atom_forge_object(&forge, &obj, 0, urid_of(u, LV2_TIME__Position));
  if (e.has_speed) {
    lv2_atom_forge_key(&forge, urid_of(u, LV2_TIME__speed));
    lv2_atom_forge_float(&forge, e.speed);
  }
  if (e.has_bpm) {
    lv2_atom_forge_key(&forge, urid_of(u, LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge, e.bpm);
  }
  if (e.has_beat) {
    lv2_atom_forge_key(&forge, urid_of(u, LV2_TIME__beat));
    lv2_atom_forge_double(&forge, e.beat);
  }
  if (e.has_bar) {
    lv2_atom_forge_key(&forge, urid_of(u, LV2_TIME__bar));
    lv2_atom_forge_long(&forge, e.bar);
  }
  if (e.has_bar_beat) {
    lv2_atom_forge_key(&forge, urid_of(u, LV2_TIME__barBeat));
    lv2_atom_forge_float(&forge, e.bar_beat);
  }
  if (e.has_signature) {
    lv2_atom_forge_key(&forge, urid_of(u, LV2_TIME__beatsPerBar));
    lv2_atom_forge_float(&forge, e.beats_per_bar);
    lv2_atom_forge_key(&forge, urid_of(u, LV2_TIME__beatUnit));
    lv2_atom_forge_int(&forge, e.beat_unit);
  }
  lv2_atom_forge_pop(&forge, &obj);
}

}  // namespace

void test_host_set_sequence(TestHost* h, const std::vector<HostEvent>& events) {
  UridTable* u = &h->urids;
  LV2_Atom_Forge forge;
  lv2_atom_forge_init(&forge, &u->map);
  lv2_atom_forge_set_buffer(&forge, h->events, sizeof h->events);
  LV2_Atom_Forge_Frame seq;
  lv2_atom_forge_sequence_head(&forge, &seq, 0);
  for (const HostEvent& e : events) {
    lv2_atom_forge_frame_time(&forge, e.frames);
    if (e.is_time) {
      forge_time(forge, u, e.time);
    } else {
      lv2_atom_forge_atom(&forge, uint32_t(e.midi.size()), urid_of(u, LV2_MIDI__MidiEvent));
      if (!e.midi.empty()) lv2_atom_forge_write(&forge, e.midi.data(), uint32_t(e.midi.size()));
    }
  }
  lv2_atom_forge_pop(&forge, &seq);
}

void test_host_set_events(TestHost* h, const std::vector<TimeEvent>& events) {
  std::vector<HostEvent> timed;
  for (const TimeEvent& e : events) {
    HostEvent h_event;
    h_event.is_time = true;
    h_event.time = e;
    timed.push_back(h_event);
  }
  test_host_set_sequence(h, timed);
}

const LV2_State_Interface* test_host_state(TestHost* h) {
  return static_cast<const LV2_State_Interface*>(h->descriptor->extension_data(LV2_STATE__interface));
}

// Counts refused calls too. If store_result is an error nothing is kept; otherwise the bytes are
// copied and replace what the key held.
LV2_State_Status state_store_fn(LV2_State_Handle handle, uint32_t key, const void* value,
                                size_t size, uint32_t type, uint32_t flags) {
  auto* s = static_cast<StateStore*>(handle);
  ++s->store_calls;
  if (s->store_result != LV2_STATE_SUCCESS) return s->store_result;
  auto& item = s->items[key];
  const auto* bytes = static_cast<const uint8_t*>(value);
  item.value.assign(bytes, bytes + size);
  item.type = type;
  item.flags = flags;
  return LV2_STATE_SUCCESS;
}

// An unknown key gives null and leaves size, type and flags untouched. The pointer refers to the
// store's own bytes, so it holds only until that key is stored again.
const void* state_retrieve_fn(LV2_State_Handle handle, uint32_t key, size_t* size,
                              uint32_t* type, uint32_t* flags) {
  auto* s = static_cast<StateStore*>(handle);
  auto it = s->items.find(key);
  if (it == s->items.end()) return nullptr;
  *size = it->second.value.size();
  *type = it->second.type;
  *flags = it->second.flags;
  static const uint8_t nothing = 0;  // an empty value is still a value
  // data() of an empty vector may be null, which would read as a missing key.
  return it->second.value.empty() ? &nothing : it->second.value.data();
}

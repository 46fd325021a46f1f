#include "clap_host.h"

#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// ---- The library ----

const char* host_clap_path() {
  static std::string path;
  if (path.empty()) {
    path = YAWPA_CLAP_FILE;
#if defined(_WIN32)
    // Under Wine the build's Unix paths live on drive Z:.
    if (path[0] == '/') path = "Z:" + path;
#endif
  }
  return path.c_str();
}

bool host_library_load(HostLibrary* l, const char* path) {
  *l = HostLibrary{};
#if defined(_WIN32)
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (units <= 0) return false;
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], units);
  l->handle = LoadLibraryW(wide.c_str());
  if (!l->handle) return false;
  l->entry = reinterpret_cast<const clap_plugin_entry*>(GetProcAddress(static_cast<HMODULE>(l->handle), "clap_entry"));
#else
  l->handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  if (!l->handle) return false;
  l->entry = static_cast<const clap_plugin_entry*>(dlsym(l->handle, "clap_entry"));
#endif
  return l->entry != nullptr;
}

void host_library_unload(HostLibrary* l) {
  if (!l->handle) return;
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(l->handle));
#else
  dlclose(l->handle);
#endif
  *l = HostLibrary{};
}

HostLibrary* host_shared_library() {
  static HostLibrary library;
  static bool loaded = host_library_load(&library, host_clap_path()) && library.entry->init(host_clap_path());
  return loaded ? &library : nullptr;
}

const clap_plugin_factory* host_shared_factory() {
  HostLibrary* l = host_shared_library();
  return l ? static_cast<const clap_plugin_factory*>(l->entry->get_factory(CLAP_PLUGIN_FACTORY_ID)) : nullptr;
}

// ---- The host record ----

namespace {

ClapTestHost* host_of(const clap_host* h) { return static_cast<ClapTestHost*>(h->host_data); }

bool CLAP_ABI is_main(const clap_host* h) { return std::this_thread::get_id() == host_of(h)->main_thread; }
bool CLAP_ABI is_audio(const clap_host* h) { return std::this_thread::get_id() == host_of(h)->audio_thread; }
const clap_host_thread_check kThreadCheck = {is_main, is_audio};

void CLAP_ABI log(const clap_host* h, int32_t severity, const char* message) {
  host_of(h)->logs.push_back(std::to_string(severity) + ": " + (message ? message : "(null)"));
}
const clap_host_log kLog = {log};

void CLAP_ABI params_rescan(const clap_host* h, uint32_t flags) { host_of(h)->rescans.push_back(flags); }
void CLAP_ABI params_clear(const clap_host*, clap_id, uint32_t) {}
void CLAP_ABI params_request_flush(const clap_host* h) { ++host_of(h)->flush_requests; }
const clap_host_params kParams = {params_rescan, params_clear, params_request_flush};

void CLAP_ABI mark_dirty(const clap_host* h) { ++host_of(h)->dirty_marks; }
const clap_host_state kState = {mark_dirty};

const void* CLAP_ABI get_extension(const clap_host* h, const char* id) {
  if (!host_of(h)->offer_extensions || !id) return nullptr;
  if (!strcmp(id, CLAP_EXT_THREAD_CHECK)) return &kThreadCheck;
  if (!strcmp(id, CLAP_EXT_LOG)) return &kLog;
  if (!strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
  if (!strcmp(id, CLAP_EXT_STATE)) return &kState;
  return nullptr;
}

void CLAP_ABI request_restart(const clap_host* h) { ++host_of(h)->restart_requests; }
void CLAP_ABI request_process(const clap_host* h) { ++host_of(h)->process_requests; }
void CLAP_ABI request_callback(const clap_host* h) { ++host_of(h)->callback_requests; }

}  // namespace

void clap_test_host_init(ClapTestHost* h) {
  *h = ClapTestHost{};
  h->host = {CLAP_VERSION_VALUE, h,           "yawpa test host", "Korvo",          "", "1.0",
             get_extension,      request_restart, request_process, request_callback};
  h->main_thread = h->audio_thread = std::this_thread::get_id();
  h->offer_extensions = true;
}

// ---- An instance ----

namespace {

template <typename T>
const T* plugin_extension(const clap_plugin* p, const char* id) {
  return static_cast<const T*>(p->get_extension(p, id));
}

}  // namespace

bool test_plugin_create(TestPlugin* t, ClapTestHost* h) {
  *t = TestPlugin{};
  const clap_plugin_factory* f = host_shared_factory();
  if (!f) return false;
  const clap_plugin_descriptor* d = f->get_plugin_descriptor(f, 0);
  if (!d) return false;
  t->plugin = f->create_plugin(f, &h->host, d->id);
  if (!t->plugin || !t->plugin->init(t->plugin)) return false;
  t->params = plugin_extension<clap_plugin_params>(t->plugin, CLAP_EXT_PARAMS);
  t->state = plugin_extension<clap_plugin_state>(t->plugin, CLAP_EXT_STATE);
  t->audio_ports = plugin_extension<clap_plugin_audio_ports>(t->plugin, CLAP_EXT_AUDIO_PORTS);
  t->note_ports = plugin_extension<clap_plugin_note_ports>(t->plugin, CLAP_EXT_NOTE_PORTS);
  t->latency = plugin_extension<clap_plugin_latency>(t->plugin, CLAP_EXT_LATENCY);
  return t->params && t->state && t->audio_ports && t->note_ports && t->latency;
}

void test_plugin_destroy(TestPlugin* t, bool active) {
  if (!t->plugin) return;
  if (active) t->plugin->deactivate(t->plugin);
  t->plugin->destroy(t->plugin);
  t->plugin = nullptr;
}

// ---- Event lists ----

namespace {

uint32_t CLAP_ABI input_size(const clap_input_events* list) {
  return static_cast<uint32_t>(static_cast<const InputEvents*>(list->ctx)->offsets.size());
}

const clap_event_header* CLAP_ABI input_get(const clap_input_events* list, uint32_t index) {
  const auto* e = static_cast<const InputEvents*>(list->ctx);
  if (index >= e->offsets.size()) return nullptr;
  return reinterpret_cast<const clap_event_header*>(e->bytes.data() + e->offsets[index]);
}

bool CLAP_ABI output_push(const clap_output_events* list, const clap_event_header* event) {
  auto* e = static_cast<OutputEvents*>(list->ctx);
  const size_t at = (e->bytes.size() + 7) & ~size_t{7};
  if (e->offsets.size() >= e->capacity || at + event->size > e->bytes.capacity()) return false;
  e->bytes.resize(at + event->size);
  memcpy(e->bytes.data() + at, event, event->size);
  e->offsets.push_back(static_cast<uint32_t>(at));
  return true;
}

clap_event_header core_header(uint32_t size, uint32_t time, uint16_t type) {
  return {size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

}  // namespace

void input_events_init(InputEvents* e) {
  e->face = {e, input_size, input_get};
  e->bytes.clear();
  e->offsets.clear();
  // Aligned storage for the doubles inside events: vector data is aligned for any type.
  e->bytes.reserve(1 << 16);
}

void input_events_clear(InputEvents* e) {
  e->bytes.clear();
  e->offsets.clear();
}

void input_events_add(InputEvents* e, const void* event, uint32_t size) {
  const size_t at = (e->bytes.size() + 7) & ~size_t{7};
  e->bytes.resize(at + size);
  memcpy(e->bytes.data() + at, event, size);
  e->offsets.push_back(static_cast<uint32_t>(at));
}

void input_events_value(InputEvents* e, uint32_t time, clap_id id, double value) {
  clap_event_param_value v{};
  v.header = core_header(sizeof v, time, CLAP_EVENT_PARAM_VALUE);
  v.param_id = id;
  v.note_id = -1;
  v.port_index = v.channel = v.key = -1;
  v.value = value;
  input_events_add(e, &v, sizeof v);
}

void input_events_mod(InputEvents* e, uint32_t time, clap_id id, double amount) {
  clap_event_param_mod m{};
  m.header = core_header(sizeof m, time, CLAP_EVENT_PARAM_MOD);
  m.param_id = id;
  m.note_id = -1;
  m.port_index = m.channel = m.key = -1;
  m.amount = amount;
  input_events_add(e, &m, sizeof m);
}

void input_events_midi(InputEvents* e, uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
  clap_event_midi m{};
  m.header = core_header(sizeof m, time, CLAP_EVENT_MIDI);
  m.port_index = 0;
  m.data[0] = status;
  m.data[1] = data1;
  m.data[2] = data2;
  input_events_add(e, &m, sizeof m);
}

void output_events_init(OutputEvents* e, uint32_t capacity) {
  e->face = {e, output_push};
  e->capacity = capacity;
  e->bytes.clear();
  e->bytes.reserve(size_t{capacity} * 64);
  e->offsets.clear();
  e->offsets.reserve(capacity);
}

void output_events_clear(OutputEvents* e) {
  e->bytes.clear();
  e->offsets.clear();
}

const clap_event_header* output_events_get(const OutputEvents* e, uint32_t index) {
  return index < e->offsets.size() ? reinterpret_cast<const clap_event_header*>(e->bytes.data() + e->offsets[index])
                                   : nullptr;
}

const clap_event_param_value* output_events_last_value(const OutputEvents* e, clap_id id) {
  const clap_event_param_value* found = nullptr;
  for (uint32_t i = 0; i < e->offsets.size(); ++i) {
    const clap_event_header* h = output_events_get(e, i);
    if (h->type != CLAP_EVENT_PARAM_VALUE) continue;
    const auto* v = reinterpret_cast<const clap_event_param_value*>(h);
    if (v->param_id == id) found = v;
  }
  return found;
}

// ---- Streams ----

namespace {

int64_t CLAP_ABI out_write(const clap_ostream* stream, const void* buffer, uint64_t size) {
  auto* s = static_cast<OutStream*>(stream->ctx);
  ++s->calls;
  if (s->fail_after >= 0 && s->bytes.size() >= static_cast<uint64_t>(s->fail_after)) return -1;
  const uint64_t n = size < s->max_per_call ? size : s->max_per_call;
  const auto* b = static_cast<const uint8_t*>(buffer);
  s->bytes.insert(s->bytes.end(), b, b + n);
  return static_cast<int64_t>(n);
}

int64_t CLAP_ABI in_read(const clap_istream* stream, void* buffer, uint64_t size) {
  auto* s = static_cast<InStream*>(stream->ctx);
  ++s->calls;
  if (s->fail_at >= 0 && s->position >= static_cast<uint64_t>(s->fail_at)) return -1;
  uint64_t n = s->bytes.size() - s->position;
  if (n > size) n = size;
  if (n > s->max_per_call) n = s->max_per_call;
  if (n > 0) memcpy(buffer, s->bytes.data() + s->position, n);
  s->position += n;
  return static_cast<int64_t>(n) + (s->lie && n > 0 ? 1 : 0);
}

}  // namespace

void out_stream_init(OutStream* s, uint64_t max_per_call) {
  *s = OutStream{};
  s->face = {s, out_write};
  s->max_per_call = max_per_call;
  s->fail_after = -1;
}

void in_stream_init(InStream* s, const std::vector<uint8_t>& bytes, uint64_t max_per_call) {
  *s = InStream{};
  s->face = {s, in_read};
  s->bytes = bytes;
  s->max_per_call = max_per_call;
  s->fail_at = -1;
}

// ---- A block ----

void block_init(Block* b, uint32_t frames, bool in_place) {
  b->in.assign(frames, 0.0f);
  b->out.assign(frames, 0.0f);
  b->in_channels[0] = b->in.data();
  b->out_channels[0] = in_place ? b->in.data() : b->out.data();
  b->input = {b->in_channels, nullptr, 1, 0, 0};
  b->output = {b->out_channels, nullptr, 1, 0, 0};
  b->process = clap_process{};
  b->process.steady_time = -1;
  b->process.frames_count = frames;
  b->process.audio_inputs = &b->input;
  b->process.audio_outputs = &b->output;
  b->process.audio_inputs_count = 1;
  b->process.audio_outputs_count = 1;
}

void block_set_events(Block* b, const InputEvents* in, const OutputEvents* out) {
  b->process.in_events = in ? &in->face : nullptr;
  b->process.out_events = out ? &out->face : nullptr;
}

clap_event_transport transport_at(double tempo, double beats, bool playing) {
  clap_event_transport t{};
  t.header = core_header(sizeof t, 0, CLAP_EVENT_TRANSPORT);
  t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE |
            (playing ? CLAP_TRANSPORT_IS_PLAYING : 0u);
  t.song_pos_beats = static_cast<clap_beattime>(beats * CLAP_BEATTIME_FACTOR + (beats >= 0 ? 0.5 : -0.5));
  t.tempo = tempo;
  t.tsig_num = 4;
  t.tsig_denom = 4;
  return t;
}

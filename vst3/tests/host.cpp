#include "host.h"

#include <cstring>
#include <string>

#include "dsp/params.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

// ---- The module ----

const char* host_module_path() {
  static std::string path;
  if (path.empty()) {
    path = YAWPA_VST3_MODULE;
#if defined(_WIN32)
    // Under Wine the build's Unix paths live on drive Z:.
    if (path[0] == '/') path = "Z:" + path;
#endif
  }
  return path.c_str();
}

void* host_symbol(HostModule* m, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m->library), name));
#else
  return dlsym(m->library, name);
#endif
}

bool host_load(HostModule* m, const char* path) {
  *m = HostModule{};
#if defined(_WIN32)
  // Paths are UTF-8, as hosts hold them; the module loads from its wide form, the long form
  // beyond MAX_PATH.
  const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
  if (units <= 0) return false;
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], units);
  wide.resize(static_cast<size_t>(units - 1));
  if (wide.size() >= MAX_PATH) {
    for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
    wide = L"\\\\?\\" + wide;
  }
  m->library = LoadLibraryW(wide.c_str());
  if (!m->library) return false;
#else
  m->library = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  if (!m->library) return false;
  auto entry = reinterpret_cast<bool (*)(void*)>(host_symbol(m, "ModuleEntry"));
  m->module_exit = reinterpret_cast<bool (*)()>(host_symbol(m, "ModuleExit"));
  if (!entry || !m->module_exit || !entry(m->library)) return false;
#endif
  auto get_factory = reinterpret_cast<Vst3PluginFactory* (VST3_API*)()>(host_symbol(m, "GetPluginFactory"));
  if (!get_factory) return false;
  m->factory = get_factory();
  return m->factory != nullptr;
}

std::string host_last_error() {
#if defined(_WIN32)
  return "error " + std::to_string(GetLastError());
#else
  const char* e = dlerror();
  return e ? e : "";
#endif
}

void host_unload(HostModule* m) {
  if (m->factory) m->factory->table->release(m->factory);
#if defined(_WIN32)
  FreeLibrary(static_cast<HMODULE>(m->library));
#else
  if (m->module_exit) m->module_exit();
  dlclose(m->library);
#endif
  *m = HostModule{};
}

HostModule* host_shared_module() {
  static HostModule module;
  static bool loaded = host_load(&module, host_module_path());
  return loaded ? &module : nullptr;
}

// ---- Memory stream ----

namespace {

MemoryStream* stream_of(void* self) { return static_cast<MemoryStream*>(self); }

vst3_result VST3_API no_query(void*, const uint8_t*, void** obj) {
  *obj = nullptr;
  return VST3_NO_INTERFACE;
}
uint32_t VST3_API no_count(void*) { return 1; }

vst3_result VST3_API stream_read(void* self, void* buffer, int32_t bytes, int32_t* got) {
  MemoryStream* s = stream_of(self);
  ++s->reads;
  int64_t n = bytes;
  if (n > static_cast<int64_t>(s->bytes.size()) - s->position) n = static_cast<int64_t>(s->bytes.size()) - s->position;
  if (n < 0) n = 0;
  n -= s->short_read_by;
  if (n < 0) n = 0;
  memcpy(buffer, s->bytes.data() + s->position, static_cast<size_t>(n));
  s->position += n;
  if (got) *got = static_cast<int32_t>(n);
  return VST3_OK;
}

vst3_result VST3_API stream_write(void* self, void* buffer, int32_t bytes, int32_t* written) {
  MemoryStream* s = stream_of(self);
  int64_t n = bytes;
  if (s->write_limit >= 0 && s->position + n > s->write_limit) n = s->write_limit - s->position;
  if (n < 0) n = 0;
  if (s->position + n > static_cast<int64_t>(s->bytes.size())) s->bytes.resize(static_cast<size_t>(s->position + n));
  memcpy(s->bytes.data() + s->position, buffer, static_cast<size_t>(n));
  s->position += n;
  if (written) *written = static_cast<int32_t>(n);
  return VST3_OK;
}

vst3_result VST3_API stream_seek(void* self, int64_t pos, int32_t mode, int64_t* result) {
  MemoryStream* s = stream_of(self);
  if (s->fail_seek) return VST3_FALSE;
  const int64_t base = mode == VST3_SEEK_SET ? 0 : mode == VST3_SEEK_CUR ? s->position : static_cast<int64_t>(s->bytes.size());
  if (base + pos < 0) return VST3_INVALID_ARGUMENT;
  s->position = base + pos;
  if (result) *result = s->position;
  return VST3_OK;
}

vst3_result VST3_API stream_tell(void* self, int64_t* pos) {
  *pos = stream_of(self)->position;
  return VST3_OK;
}

const Vst3StreamTable kStreamTable = {no_query, no_count, no_count, stream_read, stream_write, stream_seek, stream_tell};

// ---- Parameter changes ----

vst3_param_id VST3_API queue_id(void* self) { return static_cast<HostQueue*>(self)->id; }
int32_t VST3_API queue_count(void* self) { return static_cast<HostQueue*>(self)->count; }
vst3_result VST3_API queue_get_point(void* self, int32_t index, int32_t* offset, double* value) {
  HostQueue* q = static_cast<HostQueue*>(self);
  if (index < 0 || index >= q->count) return VST3_INVALID_ARGUMENT;
  *offset = q->offsets[index];
  *value = q->values[index];
  return VST3_OK;
}
vst3_result VST3_API queue_add_point(void* self, int32_t offset, double value, int32_t* index) {
  HostQueue* q = static_cast<HostQueue*>(self);
  if (q->count == HOST_MAX_POINTS) return VST3_FALSE;
  q->offsets[q->count] = offset;
  q->values[q->count] = value;
  *index = q->count++;
  return VST3_OK;
}
const Vst3ParamValueQueueTable kQueueTable = {no_query, no_count, no_count, queue_id, queue_count,
                                              queue_get_point, queue_add_point};

HostQueue* queue_for(HostChanges* c, vst3_param_id id, int32_t* index) {
  for (int32_t i = 0; i < c->count; ++i) {
    if (c->queues[i].id == id) {
      if (index) *index = i;
      return &c->queues[i];
    }
  }
  if (c->count == HOST_MAX_QUEUES) return nullptr;
  HostQueue* q = &c->queues[c->count];
  q->table = &kQueueTable;
  q->id = id;
  q->count = 0;
  if (index) *index = c->count;
  ++c->count;
  return q;
}

int32_t VST3_API changes_count(void* self) { return static_cast<HostChanges*>(self)->count; }
Vst3ParamValueQueue* VST3_API changes_data(void* self, int32_t index) {
  HostChanges* c = static_cast<HostChanges*>(self);
  if (index < 0 || index >= c->count) return nullptr;
  return reinterpret_cast<Vst3ParamValueQueue*>(&c->queues[index]);
}
Vst3ParamValueQueue* VST3_API changes_add_data(void* self, const vst3_param_id* id, int32_t* index) {
  return reinterpret_cast<Vst3ParamValueQueue*>(queue_for(static_cast<HostChanges*>(self), *id, index));
}
const Vst3ParameterChangesTable kChangesTable = {no_query, no_count, no_count, changes_count, changes_data,
                                                 changes_add_data};

// ---- Component handler ----

uint32_t VST3_API handler_add_ref(void* self) { return static_cast<uint32_t>(++static_cast<HostHandler*>(self)->references); }
uint32_t VST3_API handler_release(void* self) { return static_cast<uint32_t>(--static_cast<HostHandler*>(self)->references); }
vst3_result VST3_API handler_edit(void*, vst3_param_id) { return VST3_OK; }
vst3_result VST3_API handler_perform(void*, vst3_param_id, double) { return VST3_OK; }
vst3_result VST3_API handler_restart(void*, int32_t) { return VST3_OK; }
const Vst3ComponentHandlerTable kHandlerTable = {no_query, handler_add_ref, handler_release, handler_edit,
                                                 handler_perform, handler_edit, handler_restart};

}  // namespace

void stream_init(MemoryStream* s) {
  s->table = &kStreamTable;
  s->bytes.clear();
  s->position = 0;
  s->short_read_by = 0;
  s->write_limit = -1;
  s->fail_seek = 0;
  s->reads = 0;
}
Vst3Stream* stream_face(MemoryStream* s) { return reinterpret_cast<Vst3Stream*>(s); }

void changes_init(HostChanges* c) {
  c->table = &kChangesTable;
  c->count = 0;
}
void changes_add(HostChanges* c, vst3_param_id id, int32_t offset, double value) {
  HostQueue* q = queue_for(c, id, nullptr);
  int32_t index = 0;
  if (q) queue_add_point(q, offset, value, &index);
}
void changes_add_empty(HostChanges* c, vst3_param_id id) { queue_for(c, id, nullptr); }
const HostQueue* changes_find(const HostChanges* c, vst3_param_id id) {
  for (int32_t i = 0; i < c->count; ++i)
    if (c->queues[i].id == id) return &c->queues[i];
  return nullptr;
}
Vst3ParameterChanges* changes_face(HostChanges* c) { return reinterpret_cast<Vst3ParameterChanges*>(c); }

void handler_init(HostHandler* h) {
  h->table = &kHandlerTable;
  h->references = 1;
}

// ---- Instances ----

namespace {
const Vst3Uid& class_id(HostModule* m, int32_t index) {
  static Vst3Uid ids[2];
  Vst3ClassInfo info;
  m->factory->table->get_class_info(m->factory, index, &info);
  memcpy(ids[index].bytes, info.cid, 16);
  return ids[index];
}
}  // namespace

HostProcessor processor_new(HostModule* m) {
  HostProcessor p{};
  void* obj = nullptr;
  if (m->factory->table->create_instance(m->factory, reinterpret_cast<const char*>(class_id(m, 0).bytes),
                                         reinterpret_cast<const char*>(VST3_ICOMPONENT_IID.bytes), &obj) != VST3_OK)
    return p;
  p.component = static_cast<Vst3Component*>(obj);
  void* audio = nullptr;
  p.component->table->query_interface(p.component, VST3_IAUDIOPROCESSOR_IID.bytes, &audio);
  p.audio = static_cast<Vst3AudioProcessor*>(audio);
  static Vst3Unknown context = {nullptr};
  p.component->table->initialize(p.component, &context);
  return p;
}

void processor_delete(HostProcessor* p) {
  if (p->audio) p->audio->table->release(p->audio);
  if (p->component) {
    p->component->table->set_active(p->component, 0);
    p->component->table->terminate(p->component);
    p->component->table->release(p->component);
  }
  *p = HostProcessor{};
}

void processor_start(HostProcessor* p, double rate, bool input_bus, bool output_bus) {
  Vst3ProcessSetup setup = {0, VST3_SAMPLE_32, 8192, rate};
  p->audio->table->setup_processing(p->audio, &setup);
  p->component->table->activate_bus(p->component, VST3_MEDIA_AUDIO, VST3_DIRECTION_INPUT, 0, input_bus);
  p->component->table->activate_bus(p->component, VST3_MEDIA_AUDIO, VST3_DIRECTION_OUTPUT, 0, output_bus);
  p->component->table->set_active(p->component, 1);
}

vst3_result processor_run(HostProcessor* p, const HostBlock& b) {
  float* in_channels[1] = {b.in};
  float* out_channels[1] = {b.out};
  Vst3AudioBusBuffers in = {};
  in.num_channels = 1;
  in.channel_buffers32 = in_channels;
  Vst3AudioBusBuffers out = {};
  out.num_channels = 1;
  out.channel_buffers32 = out_channels;
  Vst3ProcessData d = {};
  d.process_mode = 0;
  d.symbolic_sample_size = VST3_SAMPLE_32;
  d.num_samples = b.n;
  d.num_inputs = 1;
  d.num_outputs = 1;
  d.inputs = &in;
  d.outputs = &out;
  d.input_parameter_changes = b.in_changes ? changes_face(b.in_changes) : nullptr;
  d.output_parameter_changes = b.out_changes ? changes_face(b.out_changes) : nullptr;
  d.process_context = b.context;
  if (b.silence_flags) in.silence_flags = out.silence_flags = *b.silence_flags;
  const vst3_result r = p->audio->table->process(p->audio, &d);
  if (b.silence_flags) *b.silence_flags = out.silence_flags;
  return r;
}

Vst3EditController* controller_new(HostModule* m) {
  void* obj = nullptr;
  if (m->factory->table->create_instance(m->factory, reinterpret_cast<const char*>(class_id(m, 1).bytes),
                                         reinterpret_cast<const char*>(VST3_IEDITCONTROLLER_IID.bytes), &obj) != VST3_OK)
    return nullptr;
  Vst3EditController* c = static_cast<Vst3EditController*>(obj);
  static Vst3Unknown context = {nullptr};
  c->table->initialize(c, &context);
  return c;
}

void controller_delete(Vst3EditController* c) {
  c->table->terminate(c);
  c->table->release(c);
}

std::vector<uint8_t> processor_save(HostProcessor* p) {
  MemoryStream s;
  stream_init(&s);
  if (p->component->table->get_state(p->component, stream_face(&s)) != VST3_OK) return {};
  return s.bytes;
}

vst3_result processor_load(HostProcessor* p, const std::vector<uint8_t>& block) {
  MemoryStream s;
  stream_init(&s);
  s.bytes = block;
  return p->component->table->set_state(p->component, stream_face(&s));
}

vst3_result controller_load(Vst3EditController* c, const std::vector<uint8_t>& block) {
  MemoryStream s;
  stream_init(&s);
  s.bytes = block;
  return c->table->set_component_state(c, stream_face(&s));
}

vst3_param_id param_id(uint32_t index) { return param_infos[index].id; }

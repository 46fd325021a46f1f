// The instance's life: creation, init, activation, processing state, destruction, and the
// extensions it offers. The block itself is in clap_process.cpp, parameters in
// clap_params.cpp, state in clap_state.cpp, ports in clap_ports.cpp.
#include "clap/clap_plugin.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "clap/clap_ports.h"
#include "editor/editor_status.h"
#ifdef YAWPA_CLAP_GUI
#include "clap/clap_gui.h"
#endif

namespace {

ClapPlugin* self(const clap_plugin* face) { return clap_plugin_from(face); }

template <typename T>
const T* host_extension(const clap_host* host, const char* id) {
  return host->get_extension ? static_cast<const T*>(host->get_extension(host, id)) : nullptr;
}

// Every input at its default, the engine given them, the outputs at their resting values.
// [main thread, before any block]
void set_defaults(ClapPlugin* p) {
  engine_init(&p->engine);
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    p->mods[i] = 0;
    clap_plugin_set_value(p, i, static_cast<float>(param_input_ranges[i].def));
  }
  for (uint32_t k = 0; k < PARAM_OUTPUT_COUNT; ++k) {
    p->last_reported[k] = static_cast<float>(param_output_ranges[k].def);
    p->shown[PARAM_OUT_POSITION + k].store(p->last_reported[k], std::memory_order_relaxed);
  }
  pedal_glide_stand(&p->pedal_glide, p->values[PARAM_POSITION]);
  p->pedal_in_control.store(false, std::memory_order_relaxed);
}

// [main thread] The host's extensions are asked for here, not in create (the interface forbids
// host calls there).
bool CLAP_ABI plugin_init(const clap_plugin* face) {
  ClapPlugin* p = self(face);
  if (p->initialised) return true;
  const clap_host* h = p->host;
  p->host_params = host_extension<clap_host_params>(h, CLAP_EXT_PARAMS);
  p->host_state = host_extension<clap_host_state>(h, CLAP_EXT_STATE);
  p->host_log = host_extension<clap_host_log>(h, CLAP_EXT_LOG);
  p->host_thread_check = host_extension<clap_host_thread_check>(h, CLAP_EXT_THREAD_CHECK);
  p->host_gui = host_extension<clap_host_gui>(h, CLAP_EXT_GUI);
  p->host_timer_support = host_extension<clap_host_timer_support>(h, CLAP_EXT_TIMER_SUPPORT);
  p->host_posix_fd_support = host_extension<clap_host_posix_fd_support>(h, CLAP_EXT_POSIX_FD_SUPPORT);
  CLAP_CHECK_MAIN_THREAD(p);
  p->initialised = true;
  return true;
}

// [main thread, inactive] An open editor closes first: it reads the record being freed.
void CLAP_ABI plugin_destroy(const clap_plugin* face) {
  ClapPlugin* p = self(face);
  CLAP_CHECK_MAIN_THREAD(p);
#ifdef YAWPA_CLAP_GUI
  clap_gui_destroy_for(p);
#endif
  p->~ClapPlugin();
  free(p);
}

// [main thread, inactive] A rate the engine does not support is refused (the host then
// cannot run us at it); block sizes do not matter, the engine takes any count.
bool CLAP_ABI plugin_activate(const clap_plugin* face, double sample_rate, uint32_t, uint32_t) {
  ClapPlugin* p = self(face);
  CLAP_CHECK_MAIN_THREAD(p);
  if (p->active || !engine_sample_rate_supported(sample_rate)) return false;
  // No block runs now: a state restored meanwhile is taken here. The engine comes to rest at
  // the first block, so that a state the host restores between here and then (hosts commonly
  // do) is its starting point too.
  clap_plugin_take_staged(p);
  p->sample_rate = static_cast<float>(sample_rate);
  engine_set_sample_rate(&p->engine, p->sample_rate);
  clap_plugin_restart(p);
  p->transport = TransportInfo{};
  p->pedal_midi = PedalMidi{};
  pedal_glide_stand(&p->pedal_glide, p->values[PARAM_POSITION]);
  p->active = true;
  return true;
}

// [main thread, active]
void CLAP_ABI plugin_deactivate(const clap_plugin* face) {
  ClapPlugin* p = self(face);
  CLAP_CHECK_MAIN_THREAD(p);
  p->active = false;
  p->processing.store(false, std::memory_order_relaxed);
}

// [audio thread, active] Processing has no state of its own beyond this flag, which tells an
// editor gesture whether the host must be asked for a flush.
bool CLAP_ABI plugin_start_processing(const clap_plugin* face) {
  ClapPlugin* p = self(face);
  CLAP_CHECK_AUDIO_THREAD(p);
  if (!p->active) return false;
  p->processing.store(true, std::memory_order_release);
  return true;
}

void CLAP_ABI plugin_stop_processing(const clap_plugin* face) {
  ClapPlugin* p = self(face);
  CLAP_CHECK_AUDIO_THREAD(p);
  p->processing.store(false, std::memory_order_release);
}

// [audio thread, active] Filters, envelope and LFO back to rest at the next block; values and
// modulations stay. Nothing sounds in between, so a state restored meanwhile starts at rest too.
void CLAP_ABI plugin_reset(const clap_plugin* face) {
  ClapPlugin* p = self(face);
  CLAP_CHECK_AUDIO_THREAD(p);
  if (!p->active) return;
  clap_plugin_restart(p);
}

// [audio thread, active and processing]
int32_t CLAP_ABI plugin_process(const clap_plugin* face, const clap_process* process) {
  ClapPlugin* p = self(face);
  CLAP_CHECK_AUDIO_THREAD(p);
  if (!process) return CLAP_PROCESS_ERROR;
  return clap_plugin_process(p, process);
}

const clap_plugin_latency kLatency = {[](const clap_plugin*) CLAP_ABI -> uint32_t { return 0; }};

// The extensions by id. The editor's come from its own code when it is built in.
struct Extension {
  const char* id;
  const void* (*record)();
};
const Extension kExtensions[] = {
    {CLAP_EXT_AUDIO_PORTS, [] { return static_cast<const void*>(&clap_yawpa_audio_ports); }},
    {CLAP_EXT_NOTE_PORTS, [] { return static_cast<const void*>(&clap_yawpa_note_ports); }},
    {CLAP_EXT_PARAMS, [] { return static_cast<const void*>(&clap_yawpa_params); }},
    {CLAP_EXT_STATE, [] { return static_cast<const void*>(&clap_yawpa_state); }},
    {CLAP_EXT_LATENCY, [] { return static_cast<const void*>(&kLatency); }},
#ifdef YAWPA_CLAP_GUI
    {CLAP_EXT_GUI, clap_gui_extension},
    {CLAP_EXT_TIMER_SUPPORT, clap_gui_timer_support_extension},
    {CLAP_EXT_POSIX_FD_SUPPORT, clap_gui_posix_fd_support_extension},
#endif
};

// [any thread]
const void* CLAP_ABI plugin_get_extension(const clap_plugin*, const char* id) {
  if (!id) return nullptr;
  for (const Extension& e : kExtensions) {
    if (strcmp(id, e.id) == 0) return e.record();
  }
  return nullptr;
}

// [main thread] Nothing is ever requested.
void CLAP_ABI plugin_on_main_thread(const clap_plugin*) {}

#ifndef NDEBUG
void check_thread(const ClapPlugin* p, bool (*CLAP_ABI is_right)(const clap_host*), const char* thread,
                  const char* function) {
  if (!is_right || is_right(p->host)) return;
  if (!p->host_log) return;
  char message[160] = "called off the ";
  strncat(message, thread, 40);
  strncat(message, " thread: ", 20);
  strncat(message, function, 80);
  p->host_log->log(p->host, CLAP_LOG_HOST_MISBEHAVING, message);
}
#endif

}  // namespace

#ifndef NDEBUG
void clap_plugin_check_main_thread(const ClapPlugin* p, const char* function) {
  if (p->host_thread_check) check_thread(p, p->host_thread_check->is_main_thread, "main", function);
}
void clap_plugin_check_audio_thread(const ClapPlugin* p, const char* function) {
  if (p->host_thread_check) check_thread(p, p->host_thread_check->is_audio_thread, "audio", function);
}
#endif

// [main thread] Nothing may call the host before init.
const clap_plugin* clap_plugin_create(const clap_host* host) {
  void* memory = calloc(1, sizeof(ClapPlugin));
  if (!memory) return nullptr;
  ClapPlugin* p = new (memory) ClapPlugin();
  p->face = {&clap_yawpa_descriptor, p,           plugin_init,    plugin_destroy,
             plugin_activate,        plugin_deactivate, plugin_start_processing, plugin_stop_processing,
             plugin_reset,           plugin_process,    plugin_get_extension,    plugin_on_main_thread};
  p->host = host;
  values_lock_release(&p->values_lock);
  set_defaults(p);
  return &p->face;
}

// A restore not yet taken by the audio side is the latest value: a block that began before
// it may still publish its older values meanwhile. The main thread alone writes staged_values,
// so it reads them without the lock.
float clap_plugin_shown_value(const ClapPlugin* p, uint32_t index) {
  // A restore waiting for the audio side sets the position: the pedal no longer has it.
  const bool reload = p->reload_pending.load(std::memory_order_acquire);
  if (index == EDITOR_STATUS_MIDI_PEDAL) {
    return !reload && p->pedal_in_control.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
  }
  if (index >= PARAM_COUNT) return 0.0f;
  if (index < PARAM_INPUT_COUNT && reload) return p->staged_values[index];
  return p->shown[index].load(std::memory_order_relaxed);
}

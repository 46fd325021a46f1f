// Our test host: loads the built module through its exported entry points and drives it only
// through the interface tables, with host objects of its own (a memory stream, parameter
// change lists, a component handler). Nothing here allocates while a block is processed, so
// the allocation check sees only the plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dsp/params.h"
#include "vst3/vst3_component.h"
#include "vst3/vst3_controller.h"
#include "vst3/vst3_factory.h"

// ---- The module ----

struct HostModule {
  void* library;                // dlopen handle or HMODULE
  Vst3PluginFactory* factory;   // from GetPluginFactory
  bool (*module_exit)();        // Linux only
};

// The built module's path (Windows form under Wine).
const char* host_module_path();
// Loads a module the way hosts do (Linux: dlopen, ModuleEntry, GetPluginFactory; Windows:
// LoadLibrary, GetPluginFactory). False when a step fails.
bool host_load(HostModule* m, const char* path);
void host_unload(HostModule* m);
// The system's reason for the last failed load, as text.
std::string host_last_error();
// The module loaded once for the whole test program.
HostModule* host_shared_module();
// Looks up an exported symbol.
void* host_symbol(HostModule* m, const char* name);

// ---- A memory stream ----

struct MemoryStream {
  const Vst3StreamTable* table;
  std::vector<uint8_t> bytes;
  int64_t position;
  int32_t short_read_by;    // a read delivers this many bytes fewer, yet reports success
  int64_t write_limit;      // the stream takes no more than this many bytes in total (-1: no limit)
  int32_t fail_seek;        // seeks fail
  int32_t reads;            // read calls seen
};
void stream_init(MemoryStream* s);
Vst3Stream* stream_face(MemoryStream* s);

// ---- Parameter change lists with fixed capacity ----

// Room for a MIDI pedal moved fast through a long block: a point every few milliseconds.
enum { HOST_MAX_QUEUES = 40, HOST_MAX_POINTS = 64 };

struct HostQueue {
  const Vst3ParamValueQueueTable* table;
  vst3_param_id id;
  int32_t count;
  int32_t offsets[HOST_MAX_POINTS];
  double values[HOST_MAX_POINTS];
};

struct HostChanges {
  const Vst3ParameterChangesTable* table;
  int32_t count;
  HostQueue queues[HOST_MAX_QUEUES];
};
void changes_init(HostChanges* c);
// Adds a point for id (its queue is created on first use).
void changes_add(HostChanges* c, vst3_param_id id, int32_t offset, double value);
// Adds a queue for id with no points.
void changes_add_empty(HostChanges* c, vst3_param_id id);
// The queue of id, or null.
const HostQueue* changes_find(const HostChanges* c, vst3_param_id id);
Vst3ParameterChanges* changes_face(HostChanges* c);

// ---- A component handler that counts its references and records edits ----

struct HostHandler {
  const Vst3ComponentHandlerTable* table;
  int32_t references;
};
void handler_init(HostHandler* h);

// ---- A processor instance, set up the way hosts do ----

struct HostProcessor {
  Vst3Component* component;
  Vst3AudioProcessor* audio;
};

// createInstance + IAudioProcessor + initialize. The caller checks the pointers.
HostProcessor processor_new(HostModule* m);
void processor_delete(HostProcessor* p);
// setupProcessing at rate, both buses active (unless told otherwise), setActive(true).
void processor_start(HostProcessor* p, double rate, bool input_bus = true, bool output_bus = true);

// One mono block through process.
struct HostBlock {
  float* in;
  float* out;
  int32_t n;
  HostChanges* in_changes;
  HostChanges* out_changes;
  Vst3ProcessContext* context;
  uint64_t* silence_flags = nullptr;  // in: both buses' flags before the call; out: the output's after
};
vst3_result processor_run(HostProcessor* p, const HostBlock& b);

Vst3EditController* controller_new(HostModule* m);
void controller_delete(Vst3EditController* c);

// Saves the processor's state into a fresh stream.
std::vector<uint8_t> processor_save(HostProcessor* p);
vst3_result processor_load(HostProcessor* p, const std::vector<uint8_t>& block);
vst3_result controller_load(Vst3EditController* c, const std::vector<uint8_t>& block);

// The id of a parameter index.
vst3_param_id param_id(uint32_t index);

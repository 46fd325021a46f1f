// The library's one export, clap_entry: init and deinit (counted, since hosts may call them
// more than once), the plug-in factory and the one descriptor it lists.
#include <cstring>
#include <mutex>

#include "clap/clap_plugin.h"
#include "yawpa_settings.h"

namespace {

// What init learned: how many inits are not yet undone, and the folder of the .clap file,
// where the editor's Resources and helpers lie. Written under the mutex; read afterwards,
// when no init or deinit can run at the same time (the interface's rule).
std::mutex entry_mutex;
int init_count = 0;
char library_folder[4096] = "";

// The folder part of a path, either separator (Windows hosts may pass either).
void remember_folder(const char* path) {
  library_folder[0] = '\0';
  if (!path) return;
  const size_t length = strlen(path);
  size_t cut = length;
  while (cut > 0 && path[cut - 1] != '/' && path[cut - 1] != '\\') --cut;
  // A path too long for the buffer is not cut short into another folder's name: it gives none.
  if (cut == 0 || cut >= sizeof library_folder) return;
  memcpy(library_folder, path, cut - 1);
  library_folder[cut - 1] = '\0';
}

// [any thread, never concurrent with another entry call] The first call records the folder;
// later ones only count, and all succeed.
bool CLAP_ABI entry_init(const char* plugin_path) {
  std::lock_guard<std::mutex> guard(entry_mutex);
  if (init_count++ == 0) remember_folder(plugin_path);
  return true;
}

// [any thread, never concurrent with another entry call] A deinit without an init is ignored.
void CLAP_ABI entry_deinit(void) {
  std::lock_guard<std::mutex> guard(entry_mutex);
  if (init_count > 0 && --init_count == 0) library_folder[0] = '\0';
}

// ---- The factory [any thread, concurrently: it only reads constants] ----

uint32_t CLAP_ABI factory_count(const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor* CLAP_ABI factory_descriptor(const clap_plugin_factory*, uint32_t index) {
  return index == 0 ? &clap_yawpa_descriptor : nullptr;
}

// [main thread] Only our id creates anything; a host pointer is required, since the
// instance calls it from init on.
const clap_plugin* CLAP_ABI factory_create(const clap_plugin_factory*, const clap_host* host, const char* id) {
  if (!host || !id || strcmp(id, clap_yawpa_descriptor.id) != 0) return nullptr;
  if (!clap_version_is_compatible(host->clap_version)) return nullptr;
  return clap_plugin_create(host);
}

const clap_plugin_factory kFactory = {factory_count, factory_descriptor, factory_create};

// [any thread]
const void* CLAP_ABI entry_get_factory(const char* id) {
  return id && strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

const char* const kFeatures[] = {"audio-effect", "filter", "mono", nullptr};

}  // namespace

const clap_plugin_descriptor clap_yawpa_descriptor = {
    CLAP_VERSION_VALUE,
    YAWPA_CLAP_ID,
    "Yawpa",
    "Korvo.DIGITAL",
    YAWPA_VENDOR_URL,
    YAWPA_VENDOR_URL,
    YAWPA_VENDOR_URL,
    YAWPA_VERSION_STRING,
    "A wah modelled on the human vocal tract",
    kFeatures,
};

const char* clap_plugin_folder() { return library_folder; }

// A data object, not a function: hosts look its address up by name. A const object needs the
// explicit extern (or it would be internal), inside the C linkage block.
extern "C" {
CLAP_EXPORT extern const clap_plugin_entry clap_entry;
const clap_plugin_entry clap_entry = {CLAP_VERSION_VALUE, entry_init, entry_deinit, entry_get_factory};
}

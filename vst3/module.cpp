// The module record and the attach and detach steps that fill and free it.
#include "vst3/module.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vst3/text.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#endif

namespace {

// Keeps one process-wide record: a count of attaches and two heap strings derived from the path of
// the binary that contains this variable. The first attach gets that path from the platform,
// splits it into folders and stores them; later attaches only raise the count, and the detach that
// brings it back to zero frees both strings. The count is a plain integer with no lock, so callers
// must not overlap attach and detach.
Vst3Module g_module;

#if defined(_WIN32)
constexpr char kSeparator = '\\';

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

uint32_t read_own_file_name(void* context, char16_t* buffer, uint32_t size) {
  return GetModuleFileNameW(static_cast<HMODULE>(context), reinterpret_cast<wchar_t*>(buffer), size);
}

// The module's own path in UTF-8, found from an address inside it without adding a reference.
char* module_own_path() {
  HMODULE self = nullptr;
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  // With the from-address flag the second argument is an address rather than a name, hence the
  // cast.
  if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&g_module), &self)) return nullptr;
  return module_read_path(read_own_file_name, self);
}
#else
constexpr char kSeparator = '/';

// dladdr names the file as the host passed it to dlopen; make it absolute so the folders
// do not depend on the host's working directory.
char* module_own_path() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&g_module), &info) || !info.dli_fname) return nullptr;
  char* absolute = realpath(info.dli_fname, nullptr);
  // Both results come from malloc, so the caller frees either one the same way.
  return absolute ? absolute : strdup(info.dli_fname);
}
#endif

char* copy_prefix(const char* text, size_t length) {
  char* out = static_cast<char*>(malloc(length + 1));
  if (!out) return nullptr;
  memcpy(out, text, length);
  out[length] = '\0';
  return out;
}

}  // namespace

char* module_read_path(module_path_reader reader, void* context) {
  uint32_t size = 260;
  char16_t* buffer = nullptr;
  char* path = nullptr;
  for (;;) {
    // Keeps the later doubling of size within 32 bits.
    if (size > UINT32_MAX / 2 / sizeof(char16_t)) break;
    char16_t* grown = static_cast<char16_t*>(realloc(buffer, size * sizeof(char16_t)));
    // A failed realloc leaves the old buffer allocated; the free after the loop releases it.
    if (!grown) break;
    buffer = grown;
    const uint32_t length = reader(context, buffer, size);
    if (length == 0) break;
    // A length equal to size means cut: a 300-unit path reports 260 at first, then fits on the
    // second pass with 520.
    if (length < size) {
      path = vst3_utf8_from_utf16(buffer, length);
      break;
    }
    // The name was cut to fit; try again with twice the room.
    size *= 2;
  }
  free(buffer);
  return path;
}

// With '/', "/a/b/x.so" gives "/a/b" and "/a/Resources". The outputs are written only on success.
int module_folders_from_path(const char* path, char separator, char** module_folder, char** resources_folder) {
  const char* file_cut = strrchr(path, separator);
  if (!file_cut) return -1;
  const size_t folder_length = static_cast<size_t>(file_cut - path);
  char* folder = copy_prefix(path, folder_length);
  if (!folder) return -1;
  const char* parent_cut = strrchr(folder, separator);
  // A file directly under the root, such as "/x.so", leaves an empty folder and ends here.
  if (!parent_cut) {
    free(folder);
    return -1;
  }
  const size_t parent_length = static_cast<size_t>(parent_cut - folder);
  static const char kResources[] = "Resources";
  // sizeof kResources already counts the terminator; the 1 is for the separator.
  char* resources = static_cast<char*>(malloc(parent_length + 1 + sizeof kResources));
  if (!resources) {
    free(folder);
    return -1;
  }
  snprintf(resources, parent_length + 1 + sizeof kResources, "%.*s%c%s", static_cast<int>(parent_length), folder,
           separator, kResources);
  *module_folder = folder;
  *resources_folder = resources;
  return 0;
}

bool vst3_module_attach() {
  if (g_module.attach_count != 0) {
    ++g_module.attach_count;
    return true;
  }
  char* path = module_own_path();
  if (!path) return false;
  const int split = module_folders_from_path(path, kSeparator, &g_module.module_folder, &g_module.resources_folder);
  free(path);
  if (split != 0) return false;
  // Counted only after success, so a failed attach can be retried.
  ++g_module.attach_count;
  return true;
}

bool vst3_module_detach() {
  if (g_module.attach_count <= 0) return false;
  if (--g_module.attach_count == 0) {
    free(g_module.module_folder);
    free(g_module.resources_folder);
    g_module.module_folder = nullptr;
    g_module.resources_folder = nullptr;
  }
  return true;
}

const char* vst3_module_folder() { return g_module.module_folder; }
const char* vst3_resources_folder() { return g_module.resources_folder; }


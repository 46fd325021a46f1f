// The module record: where the loaded module file lives. Recorded when the system loads the
// module (Windows) or when the host enters it (Linux), freed when the last user leaves; the
// editor later loads its page and browser runtime from these folders.
#pragma once

#include <cstdint>

// Process-wide; attach and detach are serialised by the system loader (Windows) or by the
// host's load sequence (Linux).
struct Vst3Module {
  int32_t attach_count;    // attaches not yet matched by a detach
  char* module_folder;     // folder of the module file, UTF-8, no trailing separator
  char* resources_folder;  // the parent of module_folder followed by the separator and "Resources"
};

// Attach and detach steps. Attach counts nested calls; only the first one reads the path.
// False when the path cannot be read or memory runs out; nothing stays allocated then.
// [loader or host main thread]
bool vst3_module_attach();
bool vst3_module_detach();

// The stored folders; valid until the last detach, null before the first attach.
// [any thread]
const char* vst3_module_folder();
const char* vst3_resources_folder();

// The pieces of the attach step, apart so they can be exercised with any path.

// Reads a path through a reader with GetModuleFileNameW's contract: it writes at most size
// UTF-16 units and returns the length written, 0 on failure, and size (or more) when the path
// was cut. The buffer starts at 260 units and doubles until the whole path fits. The path is
// taken in UTF-16, not in the system's code page, so that folders with any characters (a user
// name like "José") survive; it is converted strictly to UTF-8, the form the editor reads.
// A heap string (free it), or null (read failure, a lone surrogate, no memory).
typedef uint32_t (*module_path_reader)(void* context, char16_t* buffer, uint32_t size);
char* module_read_path(module_path_reader reader, void* context);

// Splits a module file path at its last separator into the module folder, and that folder at
// its last separator into the parent, giving "<parent><sep>Resources". 0, or -1 when a
// separator is missing or memory runs out (nothing is left allocated).
int module_folders_from_path(const char* path, char separator, char** module_folder, char** resources_folder);

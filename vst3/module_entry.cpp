// The module's entry points. Windows: DllMain runs the attach and detach steps as the loader
// maps and unmaps the DLL. Linux: the host calls ModuleEntry after dlopen and ModuleExit
// before dlclose, which run the same steps. GetPluginFactory is in factory.cpp. The export
// lists (exports.def, exports.map) keep every other symbol private.
#include "vst3/module.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

#if defined(_WIN32)
// The loader entry. Runs under the loader lock, which serialises attach and detach.
// [system loader]
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return vst3_module_attach() ? TRUE : FALSE;
  if (reason == DLL_PROCESS_DETACH) vst3_module_detach();
  return TRUE;
}
#else
// Called by the host after dlopen and before GetPluginFactory, with the library handle;
// false aborts the load. [host main thread]
extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void*) { return vst3_module_attach(); }

// Called by the host after it released the factory and before dlclose. False when it was
// never entered. [host main thread]
extern "C" __attribute__((visibility("default"))) bool ModuleExit() { return vst3_module_detach(); }
#endif

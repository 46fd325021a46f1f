// How the Windows editor reaches the browser runtime. Two ways, tried in this order:
//
// 1. WebView2Loader.dll in the adapter's loader folder, where a user or the build put one:
//    its export CreateCoreWebView2EnvironmentWithOptions finds the runtime itself.
// 2. Otherwise the editor's own loader does that job: it finds an installed runtime the way
//    the platform's loader does (overrides in the environment, then administrators'
//    policies; otherwise the update service's registry entries, channel by channel, the
//    machine's install before the user's), loads the runtime's client DLL from the versioned
//    folder and calls its creation export. Windows 11 and current Windows 10 carry a runtime,
//    so the editor opens there with no file from elsewhere.
//
// Both ways end in a call of the same shape (wv2_loader_create_environment), after which
// nothing differs. The client DLL stays loaded while anything it made may be alive: it is
// released only after the editor's last runtime object, and then only when the DLL says it
// can unload; otherwise the process keeps one reference to it, whatever number of editors
// opened it.
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <cstdint>

#include "editor/windows/wv2_interfaces.h"

struct Wv2Loader {
  HMODULE module;                                 // WebView2Loader.dll or the runtime's client DLL; null when closed
  Wv2CreateEnvironmentFn create_with_options;     // the loader DLL's export (way 1), else null
  Wv2CreateEnvironmentInternalFn create_internal;  // the client DLL's export (way 2), else null
  Wv2CanUnloadNowFn can_unload_now;               // the client DLL's, or null where it has none
  int32_t runtime_type;                           // way 2: 0 an installed runtime, 1 an override's folder
  wchar_t* user_data_folder;                      // way 2: an override's user data folder (malloc), or null
};

// Opens the loader: way 1 when loader_folder (UTF-16, no trailing separator; may be null)
// holds a WebView2Loader.dll that loads and has its export, otherwise way 2. S_OK, or the
// HRESULT of why no runtime can be reached (0x80070002 when none is installed), with the
// record left closed and nothing loaded. [host UI thread]
HRESULT wv2_loader_open(Wv2Loader* loader, const wchar_t* loader_folder);

// Asks for the browser environment, once per opened loader: the editor's user data folder
// (way 2: unless an override names another), its options and its handler, which the runtime
// calls back later from this thread's message loop. [editor thread]
HRESULT wv2_loader_create_environment(const Wv2Loader* loader, const wchar_t* user_data_folder,
                                      ICoreWebView2EnvironmentOptions* options,
                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

// Closes the loader once every object the runtime made has been released and its handlers
// have run: the loader DLL is freed; the client DLL is freed when it can unload now, and is
// otherwise kept loaded by the process. Safe on a closed record. [host UI thread]
void wv2_loader_close(Wv2Loader* loader);

#endif  // _WIN32

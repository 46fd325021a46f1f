// The editor's two ways to the browser runtime (see runtime_loader.h). Everything the
// built-in search reads (environment, policies, the update service's entries, folder names)
// may have been written by anyone on the machine: each text is read with its length checked,
// refused when it is not exactly of its form, and a candidate counts only once its client DLL
// is there.
#include "editor/windows/runtime_loader.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <utility>

#include "editor/windows/runtime_rules.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

namespace {

constexpr wchar_t LOADER_FILE_SUFFIX[] = L"\\WebView2Loader.dll";
constexpr char LOADER_EXPORT[] = "CreateCoreWebView2EnvironmentWithOptions";
constexpr char RUNTIME_EXPORT[] = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr char UNLOAD_EXPORT[] = "DllCanUnloadNow";

// The client DLL inside a versioned or fixed folder, for this process's architecture.
#if defined(__aarch64__) || defined(_M_ARM64)
constexpr wchar_t CLIENT_DLL_SUFFIX[] = L"\\EBWebView\\arm64\\EmbeddedBrowserWebView.dll";
#elif defined(__x86_64__) || defined(_M_X64)
constexpr wchar_t CLIENT_DLL_SUFFIX[] = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";
#else
constexpr wchar_t CLIENT_DLL_SUFFIX[] = L"\\EBWebView\\x86\\EmbeddedBrowserWebView.dll";
#endif

// The update service's id of each channel's runtime, in the order of RuntimeChannels: the
// stable runtime, then the beta, dev and canary browsers, whose installs serve too.
constexpr const wchar_t* CHANNEL_IDS[4] = {
    L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}",
    L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}"};

constexpr wchar_t CLIENT_STATE_KEY[] = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";
constexpr wchar_t CLIENTS_KEY[] = L"Software\\Microsoft\\EdgeUpdate\\Clients\\";
constexpr wchar_t POLICY_KEY[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";

// The longest text read from the environment or the registry: the environment's own limit,
// and more than any path Windows opens.
constexpr DWORD MAX_TEXT = 32767;

// A text of ours: malloc'd and NUL-terminated, or absent (s null).
struct Text {
  wchar_t* s;
  size_t length;
};

void text_free(Text* t) {
  free(t->s);
  *t = Text{};
}

Text text_copy(const wchar_t* s, size_t length) {
  Text t{static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t))), length};
  if (t.s == nullptr) return Text{};
  memcpy(t.s, s, length * sizeof(wchar_t));
  t.s[length] = L'\0';
  return t;
}

// a followed by b; absent beyond MAX_TEXT.
Text text_concat(const wchar_t* a, size_t a_length, const wchar_t* b, size_t b_length) {
  if (a_length > MAX_TEXT || b_length > MAX_TEXT - a_length) return Text{};
  Text t{static_cast<wchar_t*>(malloc((a_length + b_length + 1) * sizeof(wchar_t))), a_length + b_length};
  if (t.s == nullptr) return Text{};
  memcpy(t.s, a, a_length * sizeof(wchar_t));
  memcpy(t.s + a_length, b, b_length * sizeof(wchar_t));
  t.s[t.length] = L'\0';
  return t;
}

// folder + suffix (which starts with a separator), with no doubled separator where folder
// ends with one.
Text text_join(const wchar_t* folder, size_t length, const wchar_t* suffix) {
  if (length > 0 && (folder[length - 1] == L'\\' || folder[length - 1] == L'/')) --length;
  return text_concat(folder, length, suffix, wcslen(suffix));
}

const char16_t* utf16(const Text& t) { return reinterpret_cast<const char16_t*>(t.s); }

// ---- the environment ------------------------------------------------------------------

// An environment variable; present (perhaps empty) or absent. An empty variable still counts:
// it hides the policies, as it does for the platform's loader.
struct Variable {
  bool present;
  Text text;
};

Variable environment_variable(const wchar_t* name) {
  wchar_t probe[1];
  SetLastError(0);
  DWORD needed = GetEnvironmentVariableW(name, probe, 1);
  if (needed == 0) {
    const bool present = GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    return {present, present ? text_copy(L"", 0) : Text{}};
  }
  if (needed > MAX_TEXT + 1) return {true, Text{}};
  auto* buffer = static_cast<wchar_t*>(malloc(needed * sizeof(wchar_t)));
  if (buffer == nullptr) return {true, Text{}};
  DWORD got = GetEnvironmentVariableW(name, buffer, needed);
  Variable v{true, Text{}};
  if (got > 0 && got < needed) v.text = text_copy(buffer, got);  // it did not change meanwhile
  free(buffer);
  return v;
}

// ---- the registry ---------------------------------------------------------------------

// A REG_SZ value, up to its first NUL; absent when the key or value is missing, of another
// type, or longer than MAX_TEXT.
Text registry_text(HKEY root, const wchar_t* key_path, REGSAM view, const wchar_t* name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, key_path, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return Text{};
  Text t{};
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ &&
      bytes <= MAX_TEXT * sizeof(wchar_t)) {
    const DWORD capacity = bytes / sizeof(wchar_t) + 1;
    auto* buffer = static_cast<wchar_t*>(calloc(capacity, sizeof(wchar_t)));
    DWORD got = bytes;
    if (buffer != nullptr && RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &got) ==
                                 ERROR_SUCCESS && type == REG_SZ && got <= bytes) {
      t = text_copy(buffer, wcsnlen(buffer, got / sizeof(wchar_t)));
    }
    free(buffer);
  }
  RegCloseKey(key);
  return t;
}

// A setting that is on when it is the DWORD 1 or the text "1".
bool registry_flag(HKEY root, const wchar_t* key_path, const wchar_t* name, bool* found) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, key_path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, value = 0, bytes = sizeof value;
  LONG got = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &bytes);
  RegCloseKey(key);
  if (got == ERROR_SUCCESS && type == REG_DWORD && bytes == sizeof value) {
    *found = true;
    return value == 1;
  }
  Text t = registry_text(root, key_path, 0, name);
  if (t.s == nullptr) return false;
  *found = true;
  const bool on = runtime_setting_is_one(utf16(t), t.length);
  text_free(&t);
  return on;
}

// ---- overrides ------------------------------------------------------------------------

// What the environment or the administrators' policies change in the search.
struct Overrides {
  Text browser_folder;    // absent or empty: the installed runtimes are searched
  Text user_data_folder;  // absent or empty: the editor's own
  bool least_stable_first;
  Text channels;          // absent: every channel
};

void overrides_free(Overrides* o) {
  text_free(&o->browser_folder);
  text_free(&o->user_data_folder);
  text_free(&o->channels);
}

// The host's executable file name, the name under which policies address an application.
Text host_executable_name() {
  auto* path = static_cast<wchar_t*>(malloc((MAX_TEXT + 1) * sizeof(wchar_t)));
  if (path == nullptr) return Text{};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_TEXT + 1);
  Text t{};
  if (length > 0 && length <= MAX_TEXT) {
    DWORD start = length;
    while (start > 0 && path[start - 1] != L'\\' && path[start - 1] != L'/') --start;
    t = text_copy(path + start, length - start);
  }
  free(path);
  return t;
}

// A policy's text for this host: the machine's before the user's, the host's own entry
// before the one for every application ("*"), which the user data folder does not honour.
Text policy_text(const wchar_t* setting, const Text& host_name, bool any_application) {
  Text key = text_concat(POLICY_KEY, wcslen(POLICY_KEY), setting, wcslen(setting));
  Text found{};
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    if (key.s == nullptr) break;
    if (host_name.s != nullptr) found = registry_text(root, key.s, 0, host_name.s);
    if (found.s == nullptr && any_application) found = registry_text(root, key.s, 0, L"*");
    if (found.s != nullptr) break;
  }
  text_free(&key);
  return found;
}

bool policy_flag(const wchar_t* setting, const Text& host_name) {
  Text key = text_concat(POLICY_KEY, wcslen(POLICY_KEY), setting, wcslen(setting));
  bool on = false;
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    bool found = false;
    if (key.s != nullptr && host_name.s != nullptr) on = registry_flag(root, key.s, host_name.s, &found);
    if (!found && key.s != nullptr) on = registry_flag(root, key.s, L"*", &found);
    if (found) break;
  }
  text_free(&key);
  return on;
}

// The environment's overrides when any of its variables exists, otherwise the policies'.
Overrides overrides_read() {
  Variable folder = environment_variable(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
  Variable data = environment_variable(L"WEBVIEW2_USER_DATA_FOLDER");
  Variable preference = environment_variable(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE");
  Variable kind = environment_variable(L"WEBVIEW2_CHANNEL_SEARCH_KIND");
  Variable channels = environment_variable(L"WEBVIEW2_RELEASE_CHANNELS");
  Overrides o{};
  if (folder.present || data.present || preference.present || kind.present || channels.present) {
    o.browser_folder = folder.text;
    o.user_data_folder = data.text;
    o.least_stable_first = runtime_setting_is_one(utf16(preference.text), preference.text.length) ||
                           runtime_setting_is_one(utf16(kind.text), kind.text.length);
    o.channels = channels.present ? channels.text : Text{};
    text_free(&preference.text);
    text_free(&kind.text);
    if (!channels.present) text_free(&channels.text);
    return o;
  }
  Text host = host_executable_name();
  o.browser_folder = policy_text(L"BrowserExecutableFolder", host, true);
  o.user_data_folder = policy_text(L"UserDataFolder", host, false);
  o.least_stable_first = policy_flag(L"ReleaseChannelPreference", host) || policy_flag(L"ChannelSearchKind", host);
  o.channels = policy_text(L"ReleaseChannels", host, true);
  text_free(&host);
  return o;
}

// ---- finding the client DLL -----------------------------------------------------------

bool file_exists(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The client DLL of a versioned folder that names a usable runtime: its last component a
// version no older than the editor needs, and the DLL there. Absent otherwise.
Text client_dll_of_versioned(const Text& folder) {
  RuntimeVersion version{};
  if (folder.s == nullptr || !runtime_folder_version(utf16(folder), folder.length, &version) ||
      runtime_version_compare(version, RUNTIME_VERSION_MINIMUM) < 0)
    return Text{};
  Text dll = text_join(folder.s, folder.length, CLIENT_DLL_SUFFIX);
  if (dll.s != nullptr && !file_exists(dll.s)) text_free(&dll);
  return dll;
}

// The versioned folder the update service recorded for one channel under one root:
// ClientState's "EBWebView", or else Clients' "location" with its "pv" version appended.
Text versioned_folder(HKEY root, const wchar_t* channel_id) {
  Text state_key = text_concat(CLIENT_STATE_KEY, wcslen(CLIENT_STATE_KEY), channel_id, wcslen(channel_id));
  Text folder = state_key.s != nullptr ? registry_text(root, state_key.s, KEY_WOW64_32KEY, L"EBWebView") : Text{};
  text_free(&state_key);
  if (folder.s != nullptr && folder.length > 0) return folder;
  text_free(&folder);
  Text clients_key = text_concat(CLIENTS_KEY, wcslen(CLIENTS_KEY), channel_id, wcslen(channel_id));
  Text location = clients_key.s != nullptr ? registry_text(root, clients_key.s, KEY_WOW64_32KEY, L"location") : Text{};
  Text version = clients_key.s != nullptr ? registry_text(root, clients_key.s, KEY_WOW64_32KEY, L"pv") : Text{};
  text_free(&clients_key);
  if (location.s != nullptr && location.length > 0 && version.s != nullptr && version.length > 0) {
    Text with_separator = text_join(location.s, location.length, L"\\");
    if (with_separator.s != nullptr)
      folder = text_concat(with_separator.s, with_separator.length, version.s, version.length);
    text_free(&with_separator);
  }
  text_free(&location);
  text_free(&version);
  return folder;
}

// The installed runtimes, channel by channel, each channel's machine-wide install before
// the user's. HKLM is read in its 32-bit view, where the update service writes; the user's
// keys are the same in both views.
HRESULT find_installed(const Overrides& o, Text* dll) {
  const RuntimeChannels channels =
      runtime_channels(o.least_stable_first, o.channels.s != nullptr ? utf16(o.channels) : nullptr, o.channels.length);
  for (uint32_t i = 0; i < channels.count; ++i) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
      Text folder = versioned_folder(root, CHANNEL_IDS[channels.channel[i]]);
      *dll = client_dll_of_versioned(folder);
      text_free(&folder);
      if (dll->s != nullptr) return S_OK;
    }
  }
  return HRESULT(WV2_E_FILE_NOT_FOUND);
}

// A runtime in a folder that an override names: absolute, not the stable browser's, with the
// client DLL there. It is the only place looked at: no installed runtime replaces it.
HRESULT find_in_folder(const Text& folder, Text* dll) {
  if (runtime_folder_is_stable_browser(utf16(folder), folder.length)) return HRESULT(WV2_E_NOT_SUPPORTED);
  if (!runtime_folder_is_absolute(utf16(folder), folder.length)) return HRESULT(WV2_E_FILE_NOT_FOUND);
  *dll = text_join(folder.s, folder.length, CLIENT_DLL_SUFFIX);
  if (dll->s != nullptr && file_exists(dll->s)) return S_OK;
  text_free(dll);
  return HRESULT(WV2_E_FILE_NOT_FOUND);
}

HRESULT last_error_result() { return HRESULT_FROM_WIN32(GetLastError()); }

template <typename Fn>
Fn export_of(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Way 2: find the runtime, load its client DLL and find its exports.
HRESULT open_built_in(Wv2Loader* loader) {
  Overrides o = overrides_read();
  Text dll{};
  const bool in_folder = o.browser_folder.s != nullptr && o.browser_folder.length > 0;
  HRESULT result = in_folder ? find_in_folder(o.browser_folder, &dll) : find_installed(o, &dll);
  if (SUCCEEDED(result)) {
    HMODULE module = LoadLibraryW(dll.s);
    auto create = module != nullptr ? export_of<Wv2CreateEnvironmentInternalFn>(module, RUNTIME_EXPORT) : nullptr;
    if (module == nullptr) {
      result = last_error_result();
    } else if (create == nullptr) {
      result = HRESULT(WV2_E_PROC_NOT_FOUND);
      FreeLibrary(module);
    } else {
      *loader = Wv2Loader{module, nullptr, create, export_of<Wv2CanUnloadNowFn>(module, UNLOAD_EXPORT), in_folder ? 1 : 0,
                          nullptr};
      if (o.user_data_folder.length > 0) std::swap(loader->user_data_folder, o.user_data_folder.s);
    }
  }
  text_free(&dll);
  overrides_free(&o);
  return result;
}

// Way 1: the loader DLL in the adapter's folder, loaded by its full path (a bare name would be
// looked for beside the host's executable) and used only with its export.
bool open_loader_dll(Wv2Loader* loader, const wchar_t* folder) {
  if (folder == nullptr) return false;
  Text path = text_join(folder, wcslen(folder), LOADER_FILE_SUFFIX);
  HMODULE module = path.s != nullptr ? LoadLibraryW(path.s) : nullptr;
  text_free(&path);
  auto create = module != nullptr ? export_of<Wv2CreateEnvironmentFn>(module, LOADER_EXPORT) : nullptr;
  if (create == nullptr) {
    if (module != nullptr) FreeLibrary(module);
    return false;
  }
  *loader = Wv2Loader{module, create, nullptr, nullptr, 0, nullptr};
  return true;
}

// ---- keeping a client DLL that cannot unload yet -----------------------------------------

// The client DLLs this process keeps one reference to, because they could not unload when
// their last editor closed. Host UI threads of several hosts' windows may close editors at
// once, hence the lock; it is held for a few comparisons only.
constexpr int MAX_KEPT = 4;
SRWLOCK kept_lock = SRWLOCK_INIT;
HMODULE kept[MAX_KEPT];

// One editor's reference to module goes. A module that can unload now is freed, with the
// process's kept reference if there is one; one that cannot becomes (or stays) kept, with one
// reference whatever number of editors have used it. Beyond MAX_KEPT runtimes at once (a
// runtime updated several times within one session of the host) the reference stays loaded.
void release_client_dll(HMODULE module, Wv2CanUnloadNowFn can_unload_now) {
  const bool can_unload = can_unload_now != nullptr && can_unload_now() == S_OK;
  AcquireSRWLockExclusive(&kept_lock);
  int slot = -1, free_slot = -1;
  for (int i = 0; i < MAX_KEPT; ++i) {
    if (kept[i] == module) slot = i;
    if (kept[i] == nullptr && free_slot < 0) free_slot = i;
  }
  bool free_ours = true, free_kept = false;
  if (can_unload && slot >= 0) {
    kept[slot] = nullptr;
    free_kept = true;
  } else if (!can_unload && slot < 0) {
    if (free_slot >= 0) kept[free_slot] = module;
    free_ours = false;
  }
  ReleaseSRWLockExclusive(&kept_lock);
  if (free_kept) FreeLibrary(module);
  if (free_ours) FreeLibrary(module);
}

}  // namespace

HRESULT wv2_loader_open(Wv2Loader* loader, const wchar_t* loader_folder) {
  *loader = Wv2Loader{};
  if (open_loader_dll(loader, loader_folder)) return S_OK;
  return open_built_in(loader);
}

HRESULT wv2_loader_create_environment(const Wv2Loader* loader, const wchar_t* user_data_folder,
                                      ICoreWebView2EnvironmentOptions* options,
                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (loader->create_with_options != nullptr)
    return loader->create_with_options(nullptr, user_data_folder, options, handler);
  if (loader->create_internal == nullptr) return HRESULT(WV2_E_FILE_NOT_FOUND);
  const wchar_t* folder = loader->user_data_folder != nullptr ? loader->user_data_folder : user_data_folder;
  return loader->create_internal(true, loader->runtime_type, folder, options, handler);
}

void wv2_loader_close(Wv2Loader* loader) {
  if (loader->module != nullptr) {
    if (loader->create_internal != nullptr)
      release_client_dll(loader->module, loader->can_unload_now);
    else
      FreeLibrary(loader->module);
  }
  free(loader->user_data_folder);
  *loader = Wv2Loader{};
}

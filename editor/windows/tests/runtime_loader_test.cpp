// The editor's built-in runtime loader against runtime installs laid out as the update
// service lays them out: copies of the stand-in runtime client DLL (EmbeddedBrowserWebView.dll)
// in versioned folders, found through registry entries written with the prefix's own reg.exe
// and through the overrides of the environment and the policies. For each case: which copy
// was loaded, what reached its creation export, and, where nothing usable exists, that
// editor_create fails with nothing left behind and one line logged.
//
// Every copy has the same file name, so each case runs in a process of its own: the test
// starts this program again for each (YAWPA_LOADER_CASE names it), and the registry is
// cleared before and after every case so that the other editor tests of this prefix find no
// runtime installed.
#include <shlobj.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "editor/windows/tests/editor_fixture.h"
#include "editor/windows/wv2_interfaces.h"

namespace {

const wchar_t* const STABLE = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const wchar_t* const BETA = L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
const wchar_t* const DEV = L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
const wchar_t* const CANARY = L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";

std::wstring wide_windows_path(const char* unix_path) {
  std::string p = unix_path[0] == '/' ? std::string("Z:") + unix_path : unix_path;
  for (char& c : p)
    if (c == '/') c = '\\';
  return widen(p);
}

std::string narrow(const std::wstring& text) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(size_t(bytes > 0 ? bytes : 1), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], bytes, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

// Runs a program and returns its exit code: a program of the prefix (reg.exe) quietly, or
// with show_output this program again, writing into this one's output.
DWORD run(std::wstring command_line, bool show_output = false) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (show_output) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, show_output ? TRUE : FALSE,
                      show_output ? 0 : CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process))
    return DWORD(-1);
  WaitForSingleObject(process.hThread, INFINITE);
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = DWORD(-1);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

const wchar_t* const MACHINE_UPDATE = L"HKLM\\Software\\Microsoft\\EdgeUpdate";
const wchar_t* const USER_UPDATE = L"HKCU\\Software\\Microsoft\\EdgeUpdate";
const wchar_t* const MACHINE_POLICY = L"HKLM\\Software\\Policies\\Microsoft\\Edge";
const wchar_t* const USER_POLICY = L"HKCU\\Software\\Policies\\Microsoft\\Edge";

// The update service's and the policies' keys, gone. The machine's update keys live in the
// 32-bit view, as on 64-bit Windows (reg.exe's /reg:32 writes WOW6432Node).
void registry_clear() {
  run(std::wstring(L"reg.exe delete ") + MACHINE_UPDATE + L" /f /reg:32");
  run(std::wstring(L"reg.exe delete ") + USER_UPDATE + L" /f");
  run(std::wstring(L"reg.exe delete ") + MACHINE_POLICY + L" /f");
  run(std::wstring(L"reg.exe delete ") + USER_POLICY + L" /f");
}

const wchar_t* const RUNTIME_VARIABLES[] = {
    L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"WEBVIEW2_USER_DATA_FOLDER", L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE",
    L"WEBVIEW2_CHANNEL_SEARCH_KIND",       L"WEBVIEW2_RELEASE_CHANNELS", L"YAWPA_STANDIN_CANNOT_UNLOAD"};

// What a case lays out: its folder tree and registry entries, and what it expects.
struct World {
  std::wstring root;               // this case's folder of runtime trees
  std::vector<std::wstring> dlls;  // every client DLL laid out
  std::wstring loader_dir;         // the adapter's loader folder: empty, unless a case puts a loader there

  // A copy of the stand-in client DLL in folder\EBWebView\x64 (folder relative to root, or
  // absolute); source names another DLL to copy instead. Returns the DLL's path.
  std::wstring install(const std::wstring& folder, const std::wstring& source = L"") {
    const std::wstring base = folder.size() > 1 && folder[1] == L':' ? folder : root + L"\\" + folder;
    const std::wstring dir = base + L"\\EBWebView\\x64";
    SHCreateDirectoryExW(nullptr, dir.c_str(), nullptr);
    const std::wstring dll = dir + L"\\EmbeddedBrowserWebView.dll";
    const std::wstring from =
        source.empty() ? wide_windows_path(YAWPA_STANDIN_CLIENT_DIR) + L"\\EmbeddedBrowserWebView.dll" : source;
    EXPECT_TRUE(CopyFileW(from.c_str(), dll.c_str(), FALSE)) << narrow(from);
    dlls.push_back(dll);
    return dll;
  }
  std::wstring folder(const std::wstring& relative) const { return root + L"\\" + relative; }

  // One registry value; machine keys in the 32-bit view.
  void value(bool machine, const std::wstring& key, const std::wstring& name, const std::wstring& data,
             const wchar_t* type = L"REG_SZ") {
    const std::wstring command = L"reg.exe add \"" + std::wstring(machine ? L"HKLM" : L"HKCU") + L"\\" + key +
                                 L"\" /v \"" + name + L"\" /t " + type + L" /d \"" + data + L"\" /f" +
                                 (machine ? L" /reg:32" : L"");
    EXPECT_EQ(0u, run(command)) << narrow(command);
  }
  // ClientState's "EBWebView" of a channel: the versioned folder.
  void client_state(bool machine, const wchar_t* channel, const std::wstring& versioned_folder) {
    value(machine, std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + channel, L"EBWebView",
          versioned_folder);
  }
  void clients(bool machine, const wchar_t* channel, const std::wstring& location, const std::wstring& version) {
    const std::wstring key = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\Clients\\") + channel;
    value(machine, key, L"location", location);
    value(machine, key, L"pv", version);
  }
  void policy(bool machine, const std::wstring& setting, const std::wstring& name, const std::wstring& data,
              const wchar_t* type = L"REG_SZ") {
    value(machine, L"Software\\Policies\\Microsoft\\Edge\\WebView2\\" + setting, name, data, type);
  }
  // An installed runtime of a channel: its versioned folder with the DLL, and its entry.
  std::wstring installed(bool machine, const wchar_t* channel, const std::wstring& versioned_folder) {
    const std::wstring dll = install(versioned_folder);
    client_state(machine, channel, folder(versioned_folder));
    return dll;
  }
};

// What a case expects: the DLL that must be the one loaded (empty: editor_create fails), its
// runtime type, the user data folder (empty: the editor's own), a text the logged line holds
// when it fails, and whether the DLL stays loaded after the editor closed.
struct Expect {
  std::wstring dll;
  int32_t runtime_type = 0;
  std::wstring user_data_folder;
  std::string logged;
  bool stays_loaded = false;
  int opens = 1;
};

Expect loads(std::wstring dll, int32_t runtime_type = 0, std::wstring user_data_folder = {}) {
  Expect e;
  e.dll = std::move(dll);
  e.runtime_type = runtime_type;
  e.user_data_folder = std::move(user_data_folder);
  return e;
}

Expect fails(std::string logged) {
  Expect e;
  e.logged = std::move(logged);
  return e;
}

struct Case {
  const char* name;
  std::function<Expect(World&)> arrange;
};

const std::string NOT_INSTALLED = "WebView2 Runtime, which was not found";

const Case kCases[] = {
    {"nothing installed", [](World&) { return fails(NOT_INSTALLED); }},
    {"a machine-wide install", [](World& w) { return loads(w.installed(true, STABLE, L"m\\120.0.2210.91")); }},
    {"a user's install only", [](World& w) { return loads(w.installed(false, STABLE, L"u\\121.0.1.2")); }},
    {"both: the machine's wins",
     [](World& w) {
       w.installed(false, STABLE, L"u\\121.0.1.2");
       return loads(w.installed(true, STABLE, L"m\\120.0.2210.91"));
     }},
    {"no stable: beta before canary, whatever their roots",
     [](World& w) {
       w.installed(true, CANARY, L"m-canary\\132.0.1.1");
       return loads(w.installed(false, BETA, L"u-beta\\130.0.1.1"));
     }},
    {"the dev channel alone", [](World& w) { return loads(w.installed(false, DEV, L"u-dev\\131.0.1.1")); }},
    {"least stable first, by the environment",
     [](World& w) {
       SetEnvironmentVariableW(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1");
       w.installed(true, STABLE, L"m\\120.0.2210.91");
       w.installed(false, BETA, L"u-beta\\130.0.1.1");
       return loads(w.installed(true, CANARY, L"m-canary\\132.0.1.1"));
     }},
    {"least stable first, by the newer variable",
     [](World& w) {
       SetEnvironmentVariableW(L"WEBVIEW2_CHANNEL_SEARCH_KIND", L"1");
       w.installed(false, STABLE, L"u\\121.0.1.2");
       return loads(w.installed(false, DEV, L"u-dev\\131.0.1.1"));
     }},
    {"least stable first, by a machine policy for every host",
     [](World& w) {
       w.policy(true, L"ReleaseChannelPreference", L"*", L"1", L"REG_DWORD");
       w.installed(false, BETA, L"u-beta\\130.0.1.1");
       return loads(w.installed(true, CANARY, L"m-canary\\132.0.1.1"));
     }},
    {"only the channels the list names",
     [](World& w) {
       SetEnvironmentVariableW(L"WEBVIEW2_RELEASE_CHANNELS", L"1");
       w.installed(true, STABLE, L"m\\120.0.2210.91");
       return loads(w.installed(false, BETA, L"u-beta\\130.0.1.1"));
     }},
    {"a browser folder from the environment beats the installs",
     [](World& w) {
       w.installed(true, STABLE, L"m\\120.0.2210.91");
       const std::wstring dll = w.install(L"fixed");
       SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", w.folder(L"fixed").c_str());
       return loads(dll, 1);
     }},
    {"a browser folder from a policy for this host",
     [](World& w) {
       w.installed(false, STABLE, L"u\\121.0.1.2");
       const std::wstring dll = w.install(L"fixed");
       w.policy(false, L"BrowserExecutableFolder", L"editor_runtime_loader_test.exe", w.folder(L"fixed"));
       return loads(dll, 1);
     }},
    {"an empty variable hides the policies",
     [](World& w) {
       w.install(L"fixed");
       w.policy(false, L"BrowserExecutableFolder", L"*", w.folder(L"fixed"));
       SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"");
       return loads(w.installed(true, STABLE, L"m\\120.0.2210.91"));
     }},
    {"a browser folder without the DLL: no install replaces it",
     [](World& w) {
       w.installed(true, STABLE, L"m\\120.0.2210.91");
       SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", w.folder(L"empty").c_str());
       return fails(NOT_INSTALLED);
     }},
    {"a relative browser folder is refused",
     [](World& w) {
       w.installed(true, STABLE, L"m\\120.0.2210.91");
       SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"fixed");
       return fails(NOT_INSTALLED);
     }},
    {"the stable browser's folder is refused",
     [](World& w) {
       w.install(L"Edge\\Application\\120.0.2210.91");
       SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", w.folder(L"Edge\\Application\\120.0.2210.91").c_str());
       return fails("0x80070032");
     }},
    {"a user data folder from the environment",
     [](World& w) {
       SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", w.folder(L"data").c_str());
       return loads(w.installed(true, STABLE, L"m\\120.0.2210.91"), 0, w.folder(L"data"));
     }},
    {"version 0.0.0.0 and one too old are passed over",
     [](World& w) {
       w.installed(true, STABLE, L"m\\0.0.0.0");
       w.installed(false, STABLE, L"u\\85.0.1.0");
       return loads(w.installed(false, BETA, L"u-beta\\130.0.1.1"));
     }},
    {"a folder that is no version is passed over",
     [](World& w) {
       w.installed(true, STABLE, L"m\\Application");
       return loads(w.installed(false, STABLE, L"u\\121.0.1.2"));
     }},
    {"an entry whose folder lost its DLL is passed over",
     [](World& w) {
       w.client_state(true, STABLE, w.folder(L"gone\\120.0.2210.91"));
       return loads(w.installed(false, STABLE, L"u\\121.0.1.2"));
     }},
    {"an empty entry falls back to the location and version",
     [](World& w) {
       w.client_state(true, STABLE, L"");
       const std::wstring dll = w.install(L"loc\\120.0.2210.91");
       w.clients(true, STABLE, w.folder(L"loc"), L"120.0.2210.91");
       return loads(dll);
     }},
    {"a location with version 0.0.0.0 or none is no install",
     [](World& w) {
       w.install(L"loc\\0.0.0.0");
       w.clients(true, STABLE, w.folder(L"loc"), L"0.0.0.0");
       w.clients(false, STABLE, w.folder(L"loc"), L"");
       return fails(NOT_INSTALLED);
     }},
    {"a client DLL without the export",
     [](World& w) {
       w.install(L"m\\120.0.2210.91", wide_windows_path(YAWPA_NO_EXPORT_CLIENT_DIR) + L"\\EmbeddedBrowserWebView.dll");
       w.client_state(true, STABLE, w.folder(L"m\\120.0.2210.91"));
       return fails("0x8007007F");
     }},
    {"a client DLL that is no program",
     [](World& w) {
       const std::wstring dll = w.install(L"m\\120.0.2210.91");
       HANDLE file = CreateFileW(dll.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
       DWORD written = 0;
       WriteFile(file, "not a program at all, only some bytes", 37, &written, nullptr);
       CloseHandle(file);
       w.client_state(true, STABLE, w.folder(L"m\\120.0.2210.91"));
       return fails("0x800700C1");
     }},
    {"a loader DLL in the loader folder wins",
     [](World& w) {
       w.installed(true, STABLE, L"m\\120.0.2210.91");
       w.loader_dir = widen(standin_folder());
       return Expect();  // no client DLL may load; the loader's own log shows the environment
     }},
    {"a runtime that cannot unload stays, with one reference",
     [](World& w) {
       SetEnvironmentVariableW(L"YAWPA_STANDIN_CANNOT_UNLOAD", L"1");
       Expect e = loads(w.installed(true, STABLE, L"m\\120.0.2210.91"));
       e.stays_loaded = true;
       e.opens = 3;
       return e;
     }},
    {"a thousand editors opened and closed leave nothing behind",
     [](World& w) {
       Expect e = loads(w.installed(true, STABLE, L"m\\120.0.2210.91"));
       e.opens = 1000;
       return e;
     }},
};

std::string logged;  // the lines the editor logged through the adapter, this process

StandinClientCall client_call_of(HMODULE module) {
  StandinClientCall call{};
  auto get = reinterpret_cast<StandinClientCallFn>(reinterpret_cast<void*>(GetProcAddress(module, "standin_client_call")));
  if (get != nullptr) get(&call);
  return call;
}

// The number of references the process holds on module: it is freed that many times.
int references_of(const std::wstring& path) {
  std::vector<HMODULE> taken;
  for (HMODULE m; (m = GetModuleHandleW(path.c_str())) != nullptr && taken.size() < 100;) {
    taken.push_back(m);
    FreeLibrary(m);
  }
  for (size_t i = 0; i < taken.size(); ++i) LoadLibraryW(path.c_str());
  return int(taken.size());
}

void expect_none_loaded(const World& w) {
  for (const std::wstring& dll : w.dlls) EXPECT_EQ(nullptr, GetModuleHandleW(dll.c_str())) << narrow(dll);
}

// One case, in this process.
void run_case(const Case& c) {
  Watchdog dog(300, c.name);
  registry_clear();
  for (const wchar_t* name : RUNTIME_VARIABLES) SetEnvironmentVariableW(name, nullptr);
  World w;
  w.root = wide_windows_path(YAWPA_RUNTIME_TREES_DIR) + L"\\" + widen(c.name);
  SHFILEOPSTRUCTW remove{};
  const std::wstring from = w.root + L'\0';
  remove.wFunc = FO_DELETE;
  remove.pFrom = from.c_str();
  remove.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationW(&remove);
  SHCreateDirectoryExW(nullptr, w.root.c_str(), nullptr);
  w.loader_dir = wide_windows_path(YAWPA_EMPTY_DIR);
  const Expect e = c.arrange(w);

  Adapter adapter;
  adapter.loader_dir = narrow(w.loader_dir);
  adapter.resources_dir = narrow(w.root) + "\\page";
  EditorCallbacks callbacks = adapter_callbacks(&adapter);
  callbacks.log_line = [](void*, const char* line) {
    logged += line;
    return true;
  };
  HWND host = host_window_create();
  ASSERT_NE(nullptr, host);
  const bool loader_case = w.loader_dir != wide_windows_path(YAWPA_EMPTY_DIR);
  Standin loader{};
  if (loader_case) {
    ASSERT_TRUE(standin_load(&loader));
  }
  census_warm_up();
  const Census before = census_take(host);
  logged.reserve(4096);  // so that the logged line allocates nothing the count below would see

  for (int i = 0; i < e.opens; ++i) {
    allocations_reset();
    Editor* editor = editor_create(1, host, &callbacks, nullptr, 700, 677, 36);
    if (e.dll.empty() && !loader_case) {
      const long live = allocations_live();
      EXPECT_EQ(nullptr, editor);
      EXPECT_EQ(0, live) << "the failed search left memory behind";
      EXPECT_NE(std::string::npos, logged.find(e.logged)) << logged;
      EXPECT_NE(std::string::npos, logged.find("https://developer.microsoft.com/microsoft-edge/webview2/")) << logged;
      expect_none_loaded(w);
      break;
    }
    ASSERT_NE(nullptr, editor) << logged;
    EXPECT_TRUE(logged.empty()) << logged;
    if (loader_case) {
      expect_none_loaded(w);
      EXPECT_EQ(1, loader.control.log_count("environment browser (null) data ")) << standin_log(loader);
    } else {
      HMODULE chosen = GetModuleHandleW(e.dll.c_str());
      ASSERT_NE(nullptr, chosen) << "not the expected copy: " << narrow(e.dll);
      for (const std::wstring& dll : w.dlls)
        if (dll != e.dll) {
          EXPECT_EQ(nullptr, GetModuleHandleW(dll.c_str())) << narrow(dll);
        }
      const StandinClientCall call = client_call_of(chosen);
      EXPECT_EQ(1u, call.check_running_instance);
      EXPECT_EQ(e.runtime_type, call.runtime_type);
      EXPECT_EQ(1u, call.options_answer) << "the options object reached the runtime";
      EXPECT_EQ(1u, call.handler_answers) << "the handler reached the runtime";
      const std::wstring data = call.user_data_folder;
      if (!e.user_data_folder.empty()) {
        EXPECT_EQ(e.user_data_folder, data);
      } else {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        EXPECT_EQ(0u, data.find(std::wstring(temp) + L"vin")) << narrow(data) << ": not the editor's own folder";
      }
    }
    editor_destroy(editor);
    if (!e.dll.empty()) {
      EXPECT_EQ(e.stays_loaded ? 1 : 0, references_of(e.dll)) << "after editor " << i + 1;
    }
    if (::testing::Test::HasFailure()) break;
  }
  if (loader_case) standin_unload(&loader);
  const Census after = census_settle(before, host);
  EXPECT_EQ(before.windows, after.windows);
  EXPECT_EQ(before.threads, after.threads);
  EXPECT_EQ(before.temp_entries, after.temp_entries) << "reserved file or data folder left";
  EXPECT_EQ(before.handles, after.handles) << "a handle left";
  DestroyWindow(host);
  registry_clear();
}

const char* chosen_case() { return getenv("YAWPA_LOADER_CASE"); }

// The case this process was started for.
TEST(RuntimeLoader, OneCase) {
  if (chosen_case() == nullptr) GTEST_SKIP() << "run by EachCaseInAProcessOfItsOwn";
  for (const Case& c : kCases) {
    if (std::string(c.name) == chosen_case()) return run_case(c);
  }
  FAIL() << "no case " << chosen_case();
}

TEST(RuntimeLoader, EachCaseInAProcessOfItsOwn) {
  if (chosen_case() != nullptr) GTEST_SKIP() << "a case's own process";
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetEnvironmentVariableA("YAWPA_LOADER_CASE", c.name);
    const DWORD code = run(L"\"" + std::wstring(self) + L"\" --gtest_filter=RuntimeLoader.OneCase", true);
    SetEnvironmentVariableA("YAWPA_LOADER_CASE", nullptr);
    EXPECT_EQ(0u, code) << "the case failed in its process (its output is above)";
  }
  registry_clear();
}

}  // namespace

#include "editor/windows/tests/harness.h"

#include <objbase.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "editor/windows/editor_internal.h"

// ---- the editor's allocations, counted through link-time wrapping ---------------------------

namespace {
std::atomic<long> live_blocks{0};
std::atomic<long> made_blocks{0};
}  // namespace

extern "C" {
void* __real_malloc(size_t);
void* __real_calloc(size_t, size_t);
void* __real_realloc(void*, size_t);
void __real_free(void*);

void* __wrap_malloc(size_t n) {
  void* p = __real_malloc(n);
  if (p != nullptr) {
    live_blocks.fetch_add(1);
    made_blocks.fetch_add(1);
  }
  return p;
}
void* __wrap_calloc(size_t n, size_t m) {
  void* p = __real_calloc(n, m);
  if (p != nullptr) {
    live_blocks.fetch_add(1);
    made_blocks.fetch_add(1);
  }
  return p;
}
void* __wrap_realloc(void* old, size_t n) {
  void* p = __real_realloc(old, n);
  if (p != nullptr) made_blocks.fetch_add(1);
  if (old == nullptr && p != nullptr) live_blocks.fetch_add(1);
  if (old != nullptr && p == nullptr && n == 0) live_blocks.fetch_sub(1);
  return p;
}
void __wrap_free(void* p) {
  if (p != nullptr) live_blocks.fetch_sub(1);
  __real_free(p);
}
}

void allocations_reset() {
  live_blocks.store(0);
  made_blocks.store(0);
}
long allocations_live() { return live_blocks.load(); }
long allocations_made() { return made_blocks.load(); }

// ---- the COM task allocator, counted by a spy --------------------------------------------

namespace {

struct CountingSpy final : IMallocSpy {
  std::atomic<long> live{0};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = (iid == IID_IUnknown || iid == IID_IMallocSpy) ? this : nullptr;
    return *out != nullptr ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // static: lives as long as the process
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* block) override {
    if (block != nullptr) live.fetch_add(1);
    return block;
  }
  void* STDMETHODCALLTYPE PreFree(void* block, BOOL spied) override {
    if (block != nullptr && spied) live.fetch_sub(1);
    return block;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** real, BOOL) override {
    *real = block;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return block; }
  void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

CountingSpy spy;

}  // namespace

long task_memory_live() {
  static bool registered = SUCCEEDED(CoRegisterMallocSpy(&spy));
  return registered ? spy.live.load() : -1;
}

// ---- the stand-in -----------------------------------------------------------------------

namespace {

std::string windows_path(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;  // the build's Unix paths, under Wine
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

template <typename Fn>
bool find(HMODULE module, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return *out != nullptr;
}

}  // namespace

const char* standin_folder() {
  static const std::string folder = windows_path(YAWPA_STANDIN_DIR);
  return folder.c_str();
}

bool standin_load(Standin* standin) {
  std::string path = std::string(standin_folder()) + "\\WebView2Loader.dll";
  standin->module = LoadLibraryA(path.c_str());
  if (standin->module == nullptr) return false;
  StandinControl& c = standin->control;
  return find(standin->module, "standin_configure", &c.configure) && find(standin->module, "standin_log_copy", &c.log_copy) &&
         find(standin->module, "standin_log_count", &c.log_count) &&
         find(standin->module, "standin_live_objects", &c.live_objects) &&
         find(standin->module, "standin_inject_message", &c.inject_message) &&
         find(standin->module, "standin_inject_navigation", &c.inject_navigation) &&
         find(standin->module, "standin_inject_new_window", &c.inject_new_window) &&
         find(standin->module, "standin_post_stray", &c.post_stray) &&
         find(standin->module, "standin_post_count", &c.post_count);
}

void standin_unload(Standin* standin) {
  if (standin->module != nullptr) FreeLibrary(standin->module);
  standin->module = nullptr;
}

std::string standin_log(const Standin& standin) {
  uint32_t length = standin.control.log_copy(nullptr, 0);
  std::string text(length + 1, '\0');
  standin.control.log_copy(&text[0], length + 1);
  text.resize(strlen(text.c_str()));
  return text;
}

// ---- the adapter ------------------------------------------------------------------------

namespace {

void record(void* user_data, char kind, uint32_t index, float value) {
  auto* adapter = static_cast<Adapter*>(user_data);
  AdapterCall call{kind, index, bits_of(value), GetCurrentThreadId()};
  {
    std::lock_guard<std::mutex> hold(adapter->lock);
    adapter->calls.push_back(call);
    adapter->call_count = adapter->calls.size();
  }
  if (adapter->inside_callback) adapter->inside_callback(call);
}

}  // namespace

EditorCallbacks adapter_callbacks(Adapter* adapter) {
  EditorCallbacks callbacks{};
  callbacks.user_data = adapter;
  callbacks.format_name = "vst3";
  callbacks.get_loader_dir = [](void* user_data) { return static_cast<Adapter*>(user_data)->loader_dir.c_str(); };
  callbacks.get_resources_dir = [](void* user_data) { return static_cast<Adapter*>(user_data)->resources_dir.c_str(); };
  callbacks.param_begin = [](void* user_data, uint32_t index, float value) { record(user_data, 'b', index, value); };
  callbacks.param_set = [](void* user_data, uint32_t index, float value) { record(user_data, 's', index, value); };
  callbacks.param_end = [](void* user_data, uint32_t index, float value) { record(user_data, 'e', index, value); };
  return callbacks;
}

std::vector<AdapterCall> adapter_calls(Adapter* adapter) {
  std::lock_guard<std::mutex> hold(adapter->lock);
  return adapter->calls;
}

// ---- windows, pumping, census -------------------------------------------------------------

HWND host_window_create() {
  static const char class_name[] = "YawpaTestHost";
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.lpszClassName = class_name;
  RegisterClassA(&window_class);
  RECT frame{0, 0, 700, 677};
  AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
  return CreateWindowExA(0, class_name, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                         frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr);
}

bool pump_until(const std::function<bool()>& done, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeout_ms) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  return true;
}

namespace {

int count_threads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

// Open handles of this process, from the system's handle table (GetProcessHandleCount
// answers 0 under Wine, so it cannot show a leak).
struct SystemHandleEntry {
  ULONG process_id;
  BYTE object_type;
  BYTE flags;
  USHORT handle;
  void* object;
  ACCESS_MASK access;
};

long count_handles() {
  typedef LONG(WINAPI * QuerySystemInformation)(ULONG, void*, ULONG, ULONG*);
  auto query = reinterpret_cast<QuerySystemInformation>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return -1;
  const ULONG SYSTEM_HANDLE_INFORMATION = 16;
  const LONG INFO_LENGTH_MISMATCH = LONG(0xC0000004u);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ULONG needed = 0;
    LONG status = query(SYSTEM_HANDLE_INFORMATION, buffer.data(), ULONG(buffer.size()), &needed);
    if (status == INFO_LENGTH_MISMATCH && buffer.size() < (1u << 28)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (status != 0) return -1;
    ULONG entries;
    memcpy(&entries, buffer.data(), sizeof entries);
    const auto* entry = reinterpret_cast<const SystemHandleEntry*>(buffer.data() + sizeof(void*));
    long count = 0;
    for (ULONG i = 0; i < entries; ++i)
      if (entry[i].process_id == GetCurrentProcessId()) ++count;
    return count;
  }
}

int count_windows(HWND host_window) {
  int count = 0;
  EnumWindows(
      [](HWND window, LPARAM counter) -> BOOL {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId()) ++*reinterpret_cast<int*>(counter);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  if (host_window != nullptr)
    EnumChildWindows(
        host_window, [](HWND, LPARAM counter) -> BOOL { return ++*reinterpret_cast<int*>(counter), TRUE; },
        reinterpret_cast<LPARAM>(&count));
  return count;
}

std::wstring temp_folder() {
  wchar_t folder[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  return std::wstring(folder, n);
}

int count_temp_entries() {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((temp_folder() + L"vin*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do ++count;
  while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

}  // namespace

Census census_take(HWND host_window) {
  Census census{};
  census.windows = count_windows(host_window);
  census.threads = count_threads();
  census.temp_entries = count_temp_entries();
  census.handles = count_handles();
  return census;
}

Census census_settle(const Census& before, HWND host_window, bool compare_windows) {
  Census now = census_take(host_window);
  pump_until(
      [&] {
        now = census_take(host_window);
        return (!compare_windows || now.windows == before.windows) && now.threads == before.threads &&
               now.temp_entries == before.temp_entries && now.handles == before.handles;
      },
      5000);
  return now;
}

void census_warm_up() {
  static bool done = false;
  if (done) return;
  done = true;
  std::wstring folder = temp_folder() + L"yawpa-warm-up";
  CreateDirectoryW(folder.c_str(), nullptr);
  CloseHandle(CreateFileW((folder + L"\\file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  folder.push_back(L'\0');  // SHFileOperationW wants a double null at the end
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = folder.c_str();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationW(&operation);
  // The debugger's output keeps what it opened on first use for the process too (an editor
  // that cannot reach the runtime writes a line there).
  OutputDebugStringA("");
}

bool temp_entry_exists(const std::wstring& name) {
  return GetFileAttributesW((temp_folder() + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

uint32_t bits_of(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  return bits;
}

float float_of(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof value);
  return value;
}

// ---- the external opener ------------------------------------------------------------------

namespace {
std::mutex external_lock;
std::vector<std::string> external_seen;

void capture(wchar_t* command_line) {
  int bytes = WideCharToMultiByte(CP_UTF8, 0, command_line, -1, nullptr, 0, nullptr, nullptr);
  std::string text(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, command_line, -1, &text[0], bytes, nullptr, nullptr);
  text.resize(strlen(text.c_str()));
  std::lock_guard<std::mutex> hold(external_lock);
  external_seen.push_back(text);
}
}  // namespace

void external_capture_start() {
  std::lock_guard<std::mutex> hold(external_lock);
  external_seen.clear();
  open_external_set_runner(capture);
}

std::vector<std::string> external_commands() {
  std::lock_guard<std::mutex> hold(external_lock);
  return external_seen;
}

// ---- the watchdog -------------------------------------------------------------------------

namespace {
DWORD WINAPI watchdog_main(void* parameter) {
  auto* dog = static_cast<Watchdog*>(parameter);
  if (WaitForSingleObject(dog->disarm, dog->seconds * 1000) == WAIT_OBJECT_0) return 0;
  fprintf(stderr, "watchdog: %s still running after %lu s: deadlock\n", dog->what,
          static_cast<unsigned long>(dog->seconds));
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return 0;
}
}  // namespace

Watchdog::Watchdog(DWORD limit_seconds, const char* name)
    : disarm(CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread(nullptr), seconds(limit_seconds), what(name) {
  thread = CreateThread(nullptr, 0, watchdog_main, this, 0, nullptr);
}

Watchdog::~Watchdog() {
  SetEvent(disarm);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(disarm);
}

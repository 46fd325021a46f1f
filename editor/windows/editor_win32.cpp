// The Editor on Windows: creation and teardown, the editor thread with its web_window, the
// host thread's relay_window, and the hand-over between the two (see editor_internal.h).
#include "editor/windows/editor_internal.h"

#include <objbase.h>
#include <shellapi.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

constexpr wchar_t PAGE_FILE_SUFFIX[] = L"\\index.html";
constexpr UINT SET_WINDOW_POS_FRAME_CHANGED = SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED;

// Read by the editor thread only until it first releases ui_done.
struct EditorThreadArgs {
  Editor* editor;
  uint8_t is_child;
  HWND parent;
  int32_t width;
  int32_t height;
  const Wv2Loader* loader;
  const wchar_t* page_path;
  const wchar_t* temp_file_name;
};

Editor* editor_of(HWND window) { return reinterpret_cast<Editor*>(GetWindowLongPtrA(window, 0)); }

// A previous value of 0 is not a failure, so the last error tells.
bool store_editor_pointer(HWND window, Editor* editor) {
  SetLastError(0);
  LONG_PTR previous = SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(editor));
  return previous != 0 || GetLastError() == 0;
}

void release(HANDLE semaphore) { ReleaseSemaphore(semaphore, 1, nullptr); }

// ---- DPI: the editor thread's awareness and its window's scale --------------------------

// The window messages and awareness contexts of Windows 10's per-monitor DPI, spelt out here:
// the functions are looked up at run time, since older Windows lacks them.
constexpr UINT WM_DPI_CHANGED = 0x02E0;               // top-level window; wParam's low word the new DPI
constexpr UINT WM_DPI_CHANGED_AFTER_PARENT = 0x02E3;  // child window, once its parent has changed
const HANDLE DPI_CONTEXT_PER_MONITOR_AWARE = reinterpret_cast<HANDLE>(intptr_t(-3));
const HANDLE DPI_CONTEXT_PER_MONITOR_AWARE_V2 = reinterpret_cast<HANDLE>(intptr_t(-4));
constexpr double SCREEN_DPI_AT_SCALE_1 = 96.0;

typedef HANDLE(WINAPI* SetThreadDpiAwarenessContextFn)(HANDLE context);
typedef UINT(WINAPI* GetDpiForWindowFn)(HWND window);

template <typename Fn>
Fn user32_function(const char* name) {
  HMODULE user32 = GetModuleHandleA("user32.dll");
  return user32 != nullptr ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

// [editor thread] Per-monitor awareness for this thread alone, for its whole life: its windows
// (ours and the runtime's) then get the DPI of the screen they are on instead of a stretched
// bitmap. The host's threads and the process's default stay as the host made them. Older
// Windows has no per-thread awareness; the thread keeps the process's there.
void make_thread_per_monitor_aware() {
  auto set_context = user32_function<SetThreadDpiAwarenessContextFn>("SetThreadDpiAwarenessContext");
  if (set_context == nullptr) return;
  if (set_context(DPI_CONTEXT_PER_MONITOR_AWARE_V2) == nullptr) set_context(DPI_CONTEXT_PER_MONITOR_AWARE);
}

// The scale of the screen window is on, from its DPI; 1 where Windows cannot tell.
double window_scale(HWND window) {
  auto dpi_for_window = user32_function<GetDpiForWindowFn>("GetDpiForWindow");
  const UINT dpi = dpi_for_window != nullptr ? dpi_for_window(window) : 0;
  return dpi != 0 ? dpi / SCREEN_DPI_AT_SCALE_1 : 1.0;
}

bool scale_ok(double scale) { return std::isfinite(scale) && scale >= 0.5 && scale <= 4.0; }

// [editor thread] The page's CSS pixel becomes scale device pixels (now, or once the browser
// control is ready: its set-up applies editor->scale).
void apply_scale(Editor* editor, double scale) {
  if (!scale_ok(scale)) return;
  editor->scale = scale;
  if (editor->controller != nullptr) wv2_set_scale(editor->controller, scale);
}

// [editor thread] Without the host's scale, the page follows its window's screen.
void follow_window_scale(Editor* editor, double scale) {
  if (editor->host_scale == 0 && scale != editor->scale) apply_scale(editor, scale);
}

// ---- host thread: relay_window ----------------------------------------------------------

typedef void (*ParamCallback)(void* user_data, uint32_t index, float value);

ParamCallback host_callback_for(const Editor* editor, UINT message) {
  switch (message) {
    case EDITOR_MSG_BEGIN: return editor->host_callbacks.param_begin;
    case EDITOR_MSG_SET: return editor->host_callbacks.param_set;
    case EDITOR_MSG_END: return editor->host_callbacks.param_end;
    default: return nullptr;
  }
}

// [host thread] Runs the adapter's callback for a gesture the editor thread waits on.
LRESULT CALLBACK relay_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Editor* editor = editor_of(window);
  if (editor == nullptr || message < EDITOR_MSG_BEGIN || message > EDITOR_MSG_END)
    return DefWindowProcA(window, message, wparam, lparam);
  ParamCallback callback = host_callback_for(editor, message);
  editor->in_callback = 1;
  if (callback != nullptr)
    callback(editor->host_callbacks.user_data, uint32_t(wparam), std::bit_cast<float>(uint32_t(lparam)));
  editor->in_callback = 0;
  release(editor->host_done);
  return 0;
}

// [host thread] Takes exchange_lock, serving relay_window meanwhile so that a gesture the
// editor thread holds the lock for can finish. 0 when held, 1 when the wait failed.
int host_acquire_lock(Editor* editor) {
  for (;;) {
    DWORD got = WaitForSingleObject(editor->exchange_lock, 0);
    if (got == WAIT_OBJECT_0) return 0;
    if (got != WAIT_TIMEOUT) return 1;
    MSG message;
    while (PeekMessageA(&message, editor->relay_window, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    got = MsgWaitForMultipleObjects(1, &editor->exchange_lock, FALSE, INFINITE, QS_POSTMESSAGE | QS_SENDMESSAGE);
    if (got == WAIT_OBJECT_0) return 0;
    if (got != WAIT_OBJECT_0 + 1) return 1;
  }
}

// ---- editor thread: requests addressed to web_window ------------------------------------

void serve_remote_request(Editor* editor, EditorRemoteRequest* request) {
  if (request->text != nullptr)
    post_page_text(editor, request->text);
  else
    editor_post_value(editor, request->index, request->value);
  SetEvent(request->done);
}

// Acts on a request posted to web_window; false for every other message, which the caller
// dispatches. Only messages for web_window itself count: the browser runtime keeps windows
// of its own on this thread, and their messages may use the same numbers.
bool handle_request(Editor* editor, const MSG& message) {
  if (message.hwnd == nullptr || message.hwnd != editor->web_window) return false;
  switch (message.message) {
    case EDITOR_MSG_DESTROY:
      editor->destroy_requested = 1;
      return true;
    case EDITOR_MSG_SET_VALUE:
      editor_post_value(editor, uint32_t(message.wParam), std::bit_cast<float>(uint32_t(message.lParam)));
      release(editor->ui_done);
      return true;
    case EDITOR_MSG_SEND_TEXT:
      post_page_text(editor, reinterpret_cast<const char*>(message.lParam));
      release(editor->ui_done);
      return true;
    case EDITOR_MSG_REMOTE:
      serve_remote_request(editor, reinterpret_cast<EditorRemoteRequest*>(message.lParam));
      return true;
    case EDITOR_MSG_SET_SCALE:
      editor->host_scale = std::bit_cast<float>(uint32_t(message.lParam));
      apply_scale(editor, editor->host_scale);
      return true;
    default:
      return false;
  }
}

// [editor thread] Takes exchange_lock, serving the host's requests meanwhile. Only the
// editor's own message numbers are taken from the queue here: page messages stay queued, so
// a later gesture message can never overtake the one that waits. 0 when held, 1 when the wait
// failed, 2 when a destroy request arrived (teardown follows; the gesture is dropped).
int editor_acquire_lock(Editor* editor) {
  for (;;) {
    DWORD got = WaitForSingleObject(editor->exchange_lock, 0);
    if (got == WAIT_OBJECT_0) return 0;
    if (got != WAIT_TIMEOUT) return 1;
    MSG message;
    while (PeekMessageA(&message, nullptr, EDITOR_MSG_READY, EDITOR_MSG_SET_SCALE, PM_REMOVE)) {
      if (!handle_request(editor, message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }
      if (editor->destroy_requested) return 2;
    }
    got = MsgWaitForMultipleObjects(1, &editor->exchange_lock, FALSE, INFINITE, QS_POSTMESSAGE | QS_SENDMESSAGE);
    if (got == WAIT_OBJECT_0) return 0;
    if (got != WAIT_OBJECT_0 + 1) return 1;
  }
}

// [editor thread] Hands one gesture to the host thread and waits for the adapter's callback,
// serving each value or text the adapter pushes from inside it.
void relay(Editor* editor, UINT message, uint32_t index, float value) {
  if (editor->destroy_requested || editor_acquire_lock(editor) != 0) return;
  if (PostMessageA(editor->relay_window, message, index, LPARAM(std::bit_cast<uint32_t>(value)))) {
    editor_wait_serving_sent(editor->host_done);
    while (editor->in_callback) {
      if (editor->pending_text != nullptr) {
        post_page_text(editor, editor->pending_text);
        editor->pending_text = nullptr;
      } else {
        editor_post_value(editor, editor->pending_index, editor->pending_value);
      }
      release(editor->ui_done);
      editor_wait_serving_sent(editor->host_done);
    }
  }
  release(editor->exchange_lock);
}

// ---- editor thread: web_window ----------------------------------------------------------

// [editor thread] The browser control follows web_window's size and focus.
LRESULT CALLBACK web_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Editor* editor = editor_of(window);
  if (editor == nullptr) return DefWindowProcA(window, message, wparam, lparam);
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_SETFOCUS:
      if (editor->controller != nullptr)
        editor->controller->table->MoveFocus(editor->controller, WV2_MOVE_FOCUS_PROGRAMMATIC);
      break;
    case WM_SIZE:
      if (editor->controller != nullptr) {
        RECT bounds{};
        GetClientRect(window, &bounds);
        editor->controller->table->put_Bounds(editor->controller, bounds);
        return 0;
      }
      break;
    case WM_DPI_CHANGED: {
      follow_window_scale(editor, LOWORD(wparam) / SCREEN_DPI_AT_SCALE_1);
      // A top-level editor takes the size Windows suggests for the new screen; in a host's
      // window the host sizes it.
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      if (suggested != nullptr && GetAncestor(window, GA_PARENT) == GetDesktopWindow())
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DPI_CHANGED_AFTER_PARENT:
      follow_window_scale(editor, window_scale(window));
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

// Requests from other threads that are still queued when the thread ends are answered as
// dropped, so their callers never wait for a thread that is gone.
void drop_queued_remote_requests(Editor* editor) {
  MSG message;
  while (PeekMessageA(&message, editor->web_window, EDITOR_MSG_REMOTE, EDITOR_MSG_REMOTE, PM_REMOVE))
    SetEvent(reinterpret_cast<EditorRemoteRequest*>(message.lParam)->done);
}

void delete_data_folder(const Editor* editor) {
  if (editor->data_folder == nullptr) return;
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = editor->data_folder;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  SHFileOperationW(&operation);
}

// The end of the editor thread, normal (failed false) or the failure exit, whose
// CoUninitialize comes before DestroyWindow and which leaves web_window null so that
// editor_create sees the failure. The last action is releasing ui_done.
void teardown(Editor* editor, const char* class_name, bool failed) {
  drop_queued_remote_requests(editor);
  if (editor->controller != nullptr) {
    editor->controller->table->Close(editor->controller);
    editor->controller->table->Release(editor->controller);
    editor->controller = nullptr;
  }
  delete_data_folder(editor);
  wv2_release(editor);
  free(editor->data_folder);
  editor->data_folder = nullptr;
  if (failed) CoUninitialize();
  DestroyWindow(editor->web_window);
  UnregisterClassA(class_name, nullptr);
  if (!failed) CoUninitialize();
  if (failed) editor->web_window = nullptr;
  release(editor->ui_done);
}

// Attaches the ready browser control's window to the parent, shows it and lets editor_create
// return: the adapter gets a window that is already visible. (The host thread serves sent
// messages while it waits, so showing first cannot block it.)
bool attach(Editor* editor, HWND parent) {
  SetLastError(0);
  if (SetParent(editor->web_window, parent) == nullptr && GetLastError() != 0) return false;
  if (!SetWindowPos(editor->web_window, nullptr, 0, 0, 0, 0, SET_WINDOW_POS_FRAME_CHANGED)) return false;
  if (FAILED(editor->controller->table->put_IsVisible(editor->controller, TRUE))) return false;
  // In the parent the window may be on another screen than where it was made.
  follow_window_scale(editor, window_scale(editor->web_window));
  ShowWindow(editor->web_window, SW_SHOW);
  return ReleaseSemaphore(editor->ui_done, 1, nullptr) != 0;
}

// Returns true when the loop should go on, false once the thread has torn down.
bool on_ready(Editor* editor, const char* class_name, HWND parent, WPARAM ready) {
  if (ready == 0 || editor->controller == nullptr || !attach(editor, parent)) {
    teardown(editor, class_name, true);
    return false;
  }
  return true;
}

void main_loop(Editor* editor, const char* class_name, HWND parent) {
  bool started = false;
  for (;;) {
    MSG message;
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == -1) return teardown(editor, class_name, true);
    if (got == 0) return teardown(editor, class_name, false);
    if (message.message == EDITOR_MSG_READY && message.hwnd == editor->web_window) {
      if (!started && !on_ready(editor, class_name, parent, message.wParam)) return;
      started = true;
    } else if (!handle_request(editor, message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (editor->destroy_requested) return teardown(editor, class_name, false);
  }
}

// The data folder is the reserved file's name without ".tmp", double-null terminated.
wchar_t* data_folder_from(const wchar_t* temp_file_name) {
  size_t length = wcslen(temp_file_name);
  if (length < 4) return nullptr;
  wchar_t* folder = static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t)));
  if (folder == nullptr) return nullptr;
  memcpy(folder, temp_file_name, (length + 1) * sizeof(wchar_t));
  folder[length - 4] = L'\0';
  folder[length - 3] = L'\0';
  return folder;
}

HWND create_web_window(const char* class_name, const EditorThreadArgs& args) {
  if (args.is_child) {
    HWND window = CreateWindowExA(WS_EX_NOACTIVATE, class_name, nullptr, 0, 0, 0, args.width, args.height, nullptr,
                                  nullptr, nullptr, nullptr);
    // Windows gives an overlapped window a caption and frame; a child shows neither.
    if (window != nullptr) SetWindowLongPtrA(window, GWL_STYLE, 0);
    return window;
  }
  return CreateWindowExA(0, class_name, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, args.width, args.height,
                         nullptr, nullptr, nullptr, nullptr);
}

// Start-up failed before the main loop: nothing of the thread's stays, web_window is null.
DWORD startup_failed(Editor* editor, const char* class_name, bool class_registered, bool com_started) {
  wv2_release(editor);
  delete_data_folder(editor);
  free(editor->data_folder);
  editor->data_folder = nullptr;
  if (editor->web_window != nullptr) DestroyWindow(editor->web_window);
  editor->web_window = nullptr;
  if (class_registered) UnregisterClassA(class_name, nullptr);
  if (com_started) CoUninitialize();
  release(editor->ui_done);
  return 0;
}

// [editor thread] Start-up, the main loop and teardown.
DWORD WINAPI editor_thread_main(void* parameter) {
  const EditorThreadArgs args = *static_cast<EditorThreadArgs*>(parameter);
  Editor* editor = args.editor;
  editor->controller = nullptr;
  char class_name[24];
  snprintf(class_name, sizeof class_name, "c%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(editor)));

  WNDCLASSA window_class{};
  window_class.lpfnWndProc = web_window_proc;
  window_class.lpszClassName = class_name;
  window_class.cbWndExtra = 8;
  window_class.hCursor = static_cast<HCURSOR>(LoadImageA(nullptr, MAKEINTRESOURCEA(32512), IMAGE_CURSOR, 0, 0, LR_SHARED));
  if (RegisterClassA(&window_class) == 0) return startup_failed(editor, class_name, false, false);
  make_thread_per_monitor_aware();
  editor->web_window = create_web_window(class_name, args);
  if (editor->web_window == nullptr || !store_editor_pointer(editor->web_window, editor))
    return startup_failed(editor, class_name, true, false);
  editor->host_scale = 0;
  editor->scale = 1;
  apply_scale(editor, window_scale(editor->web_window));
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
    return startup_failed(editor, class_name, true, false);
  editor->data_folder = data_folder_from(args.temp_file_name);
  if (editor->data_folder == nullptr || !wv2_request_environment(editor, args.loader, args.page_path))
    return startup_failed(editor, class_name, true, true);
  main_loop(editor, class_name, args.parent);
  return 0;
}

// ---- host thread: creation and release --------------------------------------------------

// folder (UTF-8, converted strictly) followed by suffix, as a new UTF-16 path; null when the
// folder is missing or its name is not valid UTF-8. Both folders come from the module's own
// path, which may hold any character the user's folders do ("José").
wchar_t* wide_path_in(const char* folder, const wchar_t* suffix, size_t suffix_bytes) {
  if (folder == nullptr) return nullptr;
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, folder, -1, nullptr, 0);
  if (units <= 0) return nullptr;
  wchar_t* path = static_cast<wchar_t*>(malloc((size_t(units) - 1) * sizeof(wchar_t) + suffix_bytes));
  if (path == nullptr) return nullptr;
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, folder, -1, path, units);
  memcpy(path + units - 1, suffix, suffix_bytes);
  return path;
}

// Opens the way to the browser runtime: the loader DLL in the adapter's loader folder, or
// the built-in loader (runtime_loader.h).
HRESULT open_loader(Wv2Loader* loader, const EditorCallbacks* callbacks) {
  wchar_t* folder = wide_path_in(callbacks->get_loader_dir(callbacks->user_data), L"", sizeof L"");
  HRESULT result = wv2_loader_open(loader, folder);
  free(folder);
  return result;
}

// One line for whoever looks into why the editor did not open: the adapter's log where it
// has one, otherwise the debugger's output.
void log_unreachable_runtime(const EditorCallbacks* callbacks, HRESULT why) {
  char line[320];
  if (why == HRESULT(WV2_E_FILE_NOT_FOUND)) {
    snprintf(line, sizeof line,
             "Yawpa: the editor needs the Microsoft Edge WebView2 Runtime, which was not found; "
             "get the Evergreen Runtime from https://developer.microsoft.com/microsoft-edge/webview2/\n");
  } else {
    snprintf(line, sizeof line,
             "Yawpa: the editor could not start the Microsoft Edge WebView2 Runtime (error 0x%08lX); "
             "reinstalling the Evergreen Runtime from https://developer.microsoft.com/microsoft-edge/webview2/ "
             "may help\n",
             static_cast<unsigned long>(why));
  }
  if (callbacks->log_line == nullptr || !callbacks->log_line(callbacks->user_data, line)) OutputDebugStringA(line);
}

// The absolute path of "index.html" in the resources folder, UTF-16; null when the folder's
// name is not valid UTF-8.
wchar_t* page_path_from(const EditorCallbacks* callbacks) {
  return wide_path_in(callbacks->get_resources_dir(callbacks->user_data), PAGE_FILE_SUFFIX, sizeof PAGE_FILE_SUFFIX);
}

// Undoes every step of creation that was done (each field is null until its step), in
// reverse order, and frees the Editor. The editor thread has ended.
void editor_free(Editor* editor) {
  if (editor->editor_thread != nullptr) CloseHandle(editor->editor_thread);
  if (editor->exchange_lock != nullptr) CloseHandle(editor->exchange_lock);
  if (editor->host_done != nullptr) CloseHandle(editor->host_done);
  if (editor->relay_window != nullptr) DestroyWindow(editor->relay_window);
  if (editor->relay_class_name[0] != '\0') UnregisterClassA(editor->relay_class_name, nullptr);
  free(editor->values);
  if (editor->ui_done != nullptr) CloseHandle(editor->ui_done);
  wv2_loader_close(&editor->loader);
  free(editor);
}

bool register_relay(Editor* editor, uint8_t is_child, HWND parent) {
  snprintf(editor->relay_class_name, sizeof editor->relay_class_name, "d%llX",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(editor)));
  WNDCLASSA relay_class{};
  relay_class.lpfnWndProc = relay_window_proc;
  relay_class.cbWndExtra = 8;
  relay_class.lpszClassName = editor->relay_class_name;
  if (RegisterClassA(&relay_class) == 0) {
    editor->relay_class_name[0] = '\0';
    return false;
  }
  DWORD style = is_child ? WS_CHILD : WS_POPUP;
  editor->relay_window = CreateWindowExA(0, editor->relay_class_name, "", style, 0, 0, 0, 0, parent, nullptr, nullptr,
                                         nullptr);
  if (editor->relay_window == nullptr) return false;
  editor->in_callback = 0;
  return store_editor_pointer(editor->relay_window, editor);
}

bool copy_callbacks(Editor* editor, const EditorCallbacks* callbacks, const EditorMessageHandler* message_handler,
                    uint64_t parameter_count) {
  editor->host_callbacks = *callbacks;
  editor->editor_callbacks = *callbacks;
  editor->editor_callbacks.user_data = editor;
  editor->editor_callbacks.param_begin = editor_relay_begin;
  editor->editor_callbacks.param_set = editor_relay_set;
  editor->editor_callbacks.param_end = editor_relay_end;
  if (message_handler != nullptr) editor->message_handler = *message_handler;
  editor->parameter_count = parameter_count;
  if (parameter_count == 0 || parameter_count > SIZE_MAX / sizeof(float)) return false;
  editor->values = static_cast<float*>(calloc(size_t(parameter_count), sizeof(float)));
  return editor->values != nullptr;
}

// Waits for the editor thread's very end, serving sent messages meanwhile.
void join_editor_thread(Editor* editor) {
  if (editor->editor_thread != nullptr) editor_wait_serving_sent(editor->editor_thread);
}

// Steps 6 to 12 of creation, once the Editor exists. False means start-up failed; the caller
// then frees what the Editor holds.
bool start_editor(Editor* editor, uint8_t is_child, HWND parent, int32_t width, int32_t height,
                  const Wv2Loader* loader, const wchar_t* page_path, wchar_t* temp_file_name) {
  wchar_t temp_folder[262];
  DWORD folder_length = GetTempPathW(262, temp_folder);
  if (folder_length == 0 || folder_length >= 262 - 14) return false;
  if (GetTempFileNameW(temp_folder, L"vino", 0, temp_file_name) == 0) return false;
  bool started = false;
  if (register_relay(editor, is_child, parent)) {
    editor->host_done = CreateSemaphoreW(nullptr, 0, 1, nullptr);
    editor->exchange_lock = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  }
  if (editor->host_done != nullptr && editor->exchange_lock != nullptr) {
    EditorThreadArgs args{editor, is_child, parent, width, height, loader, page_path, temp_file_name};
    editor->editor_thread = CreateThread(nullptr, 0, editor_thread_main, &args, 0, &editor->editor_thread_id);
    started = editor->editor_thread != nullptr && editor_wait_serving_sent(editor->ui_done) &&
              editor->web_window != nullptr;
    if (!started) join_editor_thread(editor);
  }
  DeleteFileW(temp_file_name);
  return started;
}

void post_and_wait_remote(Editor* editor, EditorRemoteRequest* request) {
  request->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (request->done == nullptr) return;
  if (PostMessageA(editor->web_window, EDITOR_MSG_REMOTE, 0, reinterpret_cast<LPARAM>(request)))
    editor_wait_serving_sent(request->done);
  CloseHandle(request->done);
}

// [host thread] A synchronous request under exchange_lock: post, wait for the editor thread.
void post_and_wait_host(Editor* editor, UINT message, WPARAM wparam, LPARAM lparam) {
  if (host_acquire_lock(editor) != 0) return;
  if (PostMessageA(editor->web_window, message, wparam, lparam)) editor_wait_serving_sent(editor->ui_done);
  release(editor->exchange_lock);
}

// [host thread, inside an adapter callback] The editor thread waits on host_done with the
// lock held; it posts what is pending and releases ui_done.
void hand_over_pending(Editor* editor) {
  release(editor->host_done);
  editor_wait_serving_sent(editor->ui_done);
}

}  // namespace

bool editor_wait_serving_sent(HANDLE handle) {
  for (;;) {
    DWORD got = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_SENDMESSAGE);
    if (got == WAIT_OBJECT_0) return true;
    if (got != WAIT_OBJECT_0 + 1) return false;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

void editor_relay_begin(void* user_data, uint32_t index, float value) {
  relay(static_cast<Editor*>(user_data), EDITOR_MSG_BEGIN, index, value);
}

void editor_relay_set(void* user_data, uint32_t index, float value) {
  relay(static_cast<Editor*>(user_data), EDITOR_MSG_SET, index, value);
}

void editor_relay_end(void* user_data, uint32_t index, float value) {
  relay(static_cast<Editor*>(user_data), EDITOR_MSG_END, index, value);
}

Editor* editor_create(uint8_t is_child, void* parent, const EditorCallbacks* callbacks,
                      const EditorMessageHandler* message_handler, int32_t width, int32_t height,
                      uint64_t parameter_count) {
  if (callbacks == nullptr || callbacks->get_loader_dir == nullptr || callbacks->get_resources_dir == nullptr)
    return nullptr;
  Wv2Loader loader{};
  const HRESULT reached = open_loader(&loader, callbacks);
  if (FAILED(reached)) {
    log_unreachable_runtime(callbacks, reached);
    return nullptr;
  }
  wchar_t* page_path = page_path_from(callbacks);
  Editor* editor = page_path != nullptr ? static_cast<Editor*>(calloc(1, sizeof(Editor))) : nullptr;
  if (editor == nullptr) {
    free(page_path);
    wv2_loader_close(&loader);
    return nullptr;
  }
  editor->loader = loader;
  editor->host_thread_id = GetCurrentThreadId();
  editor->ui_done = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  wchar_t temp_file_name[MAX_PATH] = L"";
  bool started = editor->ui_done != nullptr && copy_callbacks(editor, callbacks, message_handler, parameter_count) &&
                 start_editor(editor, is_child, static_cast<HWND>(parent), width, height, &editor->loader,
                              page_path, temp_file_name);
  free(page_path);
  if (!started) {
    editor_free(editor);
    return nullptr;
  }
  return editor;
}

void editor_set_value(Editor* editor, uint64_t index, float value) {
  if (editor == nullptr || index >= editor->parameter_count) return;
  DWORD caller = GetCurrentThreadId();
  if (caller == editor->editor_thread_id) return editor_post_value(editor, uint32_t(index), value);
  if (caller != editor->host_thread_id) {
    EditorRemoteRequest request{nullptr, uint32_t(index), value, nullptr};
    return post_and_wait_remote(editor, &request);
  }
  if (editor->in_callback) {
    editor->pending_index = uint32_t(index);
    editor->pending_value = value;
    editor->pending_text = nullptr;
    return hand_over_pending(editor);
  }
  post_and_wait_host(editor, EDITOR_MSG_SET_VALUE, WPARAM(index), LPARAM(std::bit_cast<uint32_t>(value)));
}

void editor_send_text(Editor* editor, const char* text) {
  if (editor == nullptr || text == nullptr) return;
  DWORD caller = GetCurrentThreadId();
  if (caller == editor->editor_thread_id) return post_page_text(editor, text);
  if (caller != editor->host_thread_id) {
    EditorRemoteRequest request{text, 0, 0.0f, nullptr};
    return post_and_wait_remote(editor, &request);
  }
  // Inside a callback the editor thread holds the lock and waits on host_done: taking the
  // lock would wait forever, so the text is handed over like a pending value.
  if (editor->in_callback) {
    editor->pending_text = text;
    return hand_over_pending(editor);
  }
  post_and_wait_host(editor, EDITOR_MSG_SEND_TEXT, 0, reinterpret_cast<LPARAM>(text));
}

void editor_idle(Editor*) {}

int editor_wake_fd(const Editor*) { return -1; }

void* editor_web_window(const Editor* editor) { return editor != nullptr ? editor->web_window : nullptr; }

void editor_set_size(Editor* editor, int32_t width, int32_t height) {
  if (editor == nullptr || editor->web_window == nullptr) return;
  if (width < 1 || height < 1 || width > EDITOR_MAX_SIDE || height > EDITOR_MAX_SIDE) return;
  // SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER: a size change only.
  SetWindowPos(editor->web_window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// Posted, not waited for: the host may call it from inside a gesture's callback, while the
// editor thread holds exchange_lock.
void editor_set_scale(Editor* editor, double scale) {
  if (editor == nullptr || editor->web_window == nullptr || !scale_ok(scale)) return;
  PostMessageA(editor->web_window, EDITOR_MSG_SET_SCALE, 0, LPARAM(std::bit_cast<uint32_t>(static_cast<float>(scale))));
}

bool editor_get_size(const Editor* editor, int32_t* width, int32_t* height) {
  RECT r;
  if (editor == nullptr || editor->web_window == nullptr || !GetWindowRect(editor->web_window, &r)) return false;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return true;
}

void editor_destroy(Editor* editor) {
  if (editor == nullptr || host_acquire_lock(editor) != 0) return;
  // The thread is gone already when web_window died with its parent (its WM_DESTROY ended
  // the loop); then only the waiting for it is skipped, the rest is freed all the same.
  bool thread_running = WaitForSingleObject(editor->editor_thread, 0) == WAIT_TIMEOUT;
  if (thread_running && PostMessageA(editor->web_window, EDITOR_MSG_DESTROY, 0, 0))
    editor_wait_serving_sent(editor->ui_done);
  join_editor_thread(editor);
  editor_free(editor);
}

// The recording editor of recording_editor.h.
#include "recording_editor.h"

#include <string>

RecordingEditorControl recording_editor;

namespace {

constexpr UINT RECORDING_QUIT = WM_APP + 1;

// Waits for a handle while serving the messages another thread sends this one: creating and
// destroying a child of a window of this thread sends it messages.
void wait_serving(HANDLE h) {
  while (MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG m;
    PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

struct Start {
  Editor* editor;
  int32_t width, height;
  HANDLE ready;
};

DWORD WINAPI editor_thread(void* arg) {
  Start* s = static_cast<Start*>(arg);
  Editor* e = s->editor;
  const DWORD style = e->is_child ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
  e->web_window = CreateWindowExA(0, "STATIC", "", style, 0, 0, s->width, s->height, e->is_child ? e->parent : nullptr,
                                  nullptr, nullptr, nullptr);
  SetEvent(s->ready);
  if (!e->web_window) return 1;
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == RECORDING_QUIT) break;
    DispatchMessageW(&m);
  }
  DestroyWindow(e->web_window);
  return 0;
}

}  // namespace

Editor* editor_create(uint8_t is_child, void* parent, const EditorCallbacks* callbacks,
                      const EditorMessageHandler* handler, int32_t width, int32_t height, uint64_t) {
  if (recording_editor.fail_create) return nullptr;
  Editor* e = new Editor{};
  e->callbacks = *callbacks;
  if (handler) e->handler = *handler;
  e->is_child = is_child;
  e->parent = static_cast<HWND>(parent);
  // Read now, as the real editor does: the folders it loads from.
  if (const char* d = callbacks->get_loader_dir(callbacks->user_data)) e->loader_dir = d;
  if (const char* d = callbacks->get_resources_dir(callbacks->user_data)) e->resources_dir = d;
  Start s = {e, width, height, CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  e->thread = CreateThread(nullptr, 0, editor_thread, &s, 0, &e->thread_id);
  HANDLE wait[] = {s.ready};
  wait_serving(wait[0]);
  CloseHandle(s.ready);
  if (!e->web_window) {
    wait_serving(e->thread);
    CloseHandle(e->thread);
    delete e;
    return nullptr;
  }
  ++recording_editor.created;
  recording_editor.last = e;
  return e;
}

void editor_set_value(Editor* e, uint64_t index, float value) { e->shown.emplace_back(index, value); }

void editor_send_text(Editor*, const char*) {}

void editor_send_preset(Editor* e, const char* text) { e->presets_sent.emplace_back(text); }

void* editor_web_window(const Editor* e) { return e->web_window; }

int editor_wake_fd(const Editor*) { return -1; }

// As the real editor: the window's own size, set without moving it.
void editor_set_size(Editor* e, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > EDITOR_MAX_SIDE || height > EDITOR_MAX_SIDE) return;
  SetWindowPos(e->web_window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

bool editor_get_size(const Editor* e, int32_t* width, int32_t* height) {
  RECT r;
  if (!GetWindowRect(e->web_window, &r)) return false;
  *width = r.right - r.left;
  *height = r.bottom - r.top;
  return true;
}

void editor_set_scale(Editor* e, double scale) { e->scales.push_back(scale); }

void editor_idle(Editor* e) {
  ++e->idle_calls;
  e->idle_thread = GetCurrentThreadId();
}

void editor_destroy(Editor* e) {
  PostThreadMessageW(e->thread_id, RECORDING_QUIT, 0, 0);
  wait_serving(e->thread);
  CloseHandle(e->thread);
  if (recording_editor.last == e) recording_editor.last = nullptr;
  ++recording_editor.destroyed;
  delete e;
}

void recording_editor_gesture(Editor* e, uint32_t index, const std::vector<float>& values) {
  void* user = e->callbacks.user_data;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i == 0) e->callbacks.param_begin(user, index, values[i]);
    else if (i + 1 < values.size()) e->callbacks.param_set(user, index, values[i]);
  }
  e->callbacks.param_end(user, index, values.back());
}

void recording_editor_pump(DWORD ms) {
  const DWORD until = GetTickCount() + ms;
  while (static_cast<int32_t>(until - GetTickCount()) > 0) {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

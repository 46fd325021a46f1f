// The Windows editor's own record and the functions its files share (editor_win32.cpp: the
// object, its threads and windows; wv2_binding.cpp: the browser control; page_dispatch.cpp:
// the page messages; open_external.cpp: addresses that leave the editor).
//
// How the pieces fit: editor_create (host thread) opens the way to the browser runtime
// (runtime_loader.h: the loader DLL, or the built-in loader), reserves the data
// folder's name, makes the hidden relay_window and starts the editor thread, then waits
// until the browser control is ready. The editor thread owns web_window, the COM apartment
// and every browser object; page messages arrive there and go through dispatch_page_message.
// Gestures go back to the host thread through relay_window; host requests come to the editor
// thread as messages posted to web_window. exchange_lock lets one synchronous request be in
// flight between the two; every wait on either side also serves messages sent to that thread,
// so a cross-thread SetWindowPos, SetParent or DestroyWindow never blocks both.
#pragma once

#if defined(_WIN32)

#include <windows.h>

#include <cstdint>

#include "editor/editor.h"
#include "editor/page_message.h"
#include "editor/windows/runtime_loader.h"
#include "editor/windows/wv2_interfaces.h"

struct WV2EnvironmentOptions;
struct WV2Handler;

// Private window messages, posted, never sent.
enum : UINT {
  EDITOR_MSG_READY = 0x8000,      // to web_window; wParam 1 = browser control ready, 0 = failed
  EDITOR_MSG_DESTROY = 0x8001,    // to web_window
  EDITOR_MSG_SET_VALUE = 0x8002,  // to web_window; wParam index, lParam float bits
  EDITOR_MSG_SEND_TEXT = 0x8003,  // to web_window; lParam UTF-8 text, the sender's until ui_done
  EDITOR_MSG_BEGIN = 0x8004,      // to relay_window; wParam index, lParam float bits
  EDITOR_MSG_SET = 0x8005,        // to relay_window
  EDITOR_MSG_END = 0x8006,        // to relay_window
  EDITOR_MSG_REMOTE = 0x8007,     // to web_window; lParam EditorRemoteRequest*, from other threads
  EDITOR_MSG_SET_SCALE = 0x8008,  // to web_window; lParam float bits of the host's scale
};

// A request from a thread that is neither the host nor the editor thread. It lives on the
// caller's stack and carries its own completion, so any number of such callers can wait at
// once without sharing ui_done with the host thread.
struct EditorRemoteRequest {
  const char* text;  // null: a value request
  uint32_t index;
  float value;
  HANDLE done;       // event set once the request has been handled or dropped
};

struct Editor {
  HWND web_window;              // first member: the adapters read it; null if start-up failed
  Wv2Loader loader;             // the way to the runtime, ours until editor_destroy
  DWORD host_thread_id;
  HANDLE ui_done;               // 0 of 1: a host request, start-up or teardown has ended
  DWORD editor_thread_id;
  ICoreWebView2Controller* controller;  // one reference; null until ready
  EditorCallbacks host_callbacks;       // the adapter's, used on the host thread
  EditorCallbacks editor_callbacks;     // for the dispatcher: user_data is this Editor
  EditorMessageHandler message_handler;  // the adapter's, or both members null
  float* values;                // parameter_count floats, written on the editor thread only
  uint64_t parameter_count;
  char relay_class_name[24];    // "d%llX" of this record's address
  HWND relay_window;            // hidden, host thread
  HANDLE host_done;             // 0 of 1: an adapter callback has returned, or a value is pending
  HANDLE exchange_lock;         // 1 of 1: held by the side with a synchronous request in flight
  uint8_t in_callback;          // 1 while the host thread runs a callback the editor waits for
  uint32_t pending_index;       // handed over by editor_set_value inside a callback
  float pending_value;
  const char* pending_text;     // handed over by editor_send_text inside a callback, else null
  HANDLE editor_thread;         // kept so that teardown can be waited for to its very end
  uint8_t destroy_requested;    // editor thread: EDITOR_MSG_DESTROY seen inside a lock wait
  WV2EnvironmentOptions* options;  // editor thread, start-up to teardown
  WV2Handler* handler;
  wchar_t* data_folder;         // editor thread: double-null-terminated, for SHFileOperationW
  double host_scale;            // editor thread: the adapter's scale, 0 until it gives one
  double scale;                 // editor thread: device pixels per CSS pixel, as last applied
};

// Page side (page_dispatch.cpp) [editor thread] -------------------------------------------

// Acts on one UTF-8 page message; relays gestures to the host thread and waits for them.
void dispatch_page_message(Editor* editor, const EditorCallbacks* callbacks, const char* text);

// Stores value at index in values and posts "s %08x %08x" to the page. No allocation.
void editor_post_value(Editor* editor, uint32_t index, float value);

// Posts "m " + text to the page; text that is not valid UTF-8 is not posted.
void post_page_text(Editor* editor, const char* text);

// Keys for the host (host_keys.cpp) ---------------------------------------------------------

// The key message a host's window gets for a page's "k" message, key data included.
struct HostKeyMessage {
  UINT message;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN or WM_SYSKEYUP
  WPARAM wparam;  // the virtual-key code
  LPARAM lparam;
};
HostKeyMessage host_key_message(const PageMessage& key);  // [any thread]

// Posts the key (a PAGE_MESSAGE_KEY) to the top-level window that holds the editor's window:
// the host's frame. Nothing for an editor that is a top-level window of its own. [editor thread]
void forward_key_to_host(Editor* editor, const PageMessage& key);

// Threads and windows (editor_win32.cpp) --------------------------------------------------

// Waits for handle without time-out while serving the messages other threads send to this
// one (a cross-thread SetWindowPos, SetParent or DestroyWindow waits for them). Posted
// messages stay queued. False if the wait itself failed. [any thread]
bool editor_wait_serving_sent(HANDLE handle);

// The three relays of the editor-side callbacks: hand the gesture to the host thread and
// return once the adapter's callback has returned there. user_data is the Editor.
void editor_relay_begin(void* user_data, uint32_t index, float value);  // [editor thread]
void editor_relay_set(void* user_data, uint32_t index, float value);    // [editor thread]
void editor_relay_end(void* user_data, uint32_t index, float value);    // [editor thread]

// Browser control (wv2_binding.cpp) [editor thread] ---------------------------------------

// Creates the options and the handler into the Editor and asks the loader for the
// environment; from then on exactly one EDITOR_MSG_READY reaches web_window. False when the
// request could not even be made (nothing will be posted then); what was created stays in
// the Editor for teardown to release.
bool wv2_request_environment(Editor* editor, const Wv2Loader* loader, const wchar_t* page_path);

// Releases what wv2_request_environment created. Safe on nulls.
void wv2_release(Editor* editor);

// Makes one CSS pixel of the page scale device pixels: the controller's rasterization scale,
// with the runtime's own following of the monitor switched off (the editor follows it, or the
// host's scale). A runtime without the third controller level keeps its own scale.
void wv2_set_scale(ICoreWebView2Controller* controller, double scale);

// External addresses (open_external.cpp) [editor thread] ----------------------------------

// Hands an "http:" or "https:" address (scheme in any letter case) to the system's handler for
// web addresses and waits until it has taken it; every other address is dropped, as is one
// that holds a double quote.
void open_external(const wchar_t* address);

// How open_external starts its command line; tests replace it to see what would run instead
// of starting a process. The default starts it with CreateProcessW and waits for it.
typedef void (*ExternalCommandRunner)(wchar_t* command_line);
void open_external_set_runner(ExternalCommandRunner runner);  // [before any editor opens]

#endif  // _WIN32

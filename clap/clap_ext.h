// Our own declarations of the CLAP extensions this plug-in offers or asks its host for:
// audio and note ports, parameters, state and its streams, latency and tail, the editor
// (gui, timers, file descriptors), and the host's thread check and log. Each extension is
// a record of function pointers in the interface's order; ids are compared with strcmp.
// The thread each call arrives on is stated at its slot: main = the host's main thread,
// audio = the thread that processes (never two at once), any = any thread.
#pragma once

#include <cstdint>

#include "clap/clap_abi.h"

extern "C" {

// ---- Extension ids ----

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";
inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";
inline constexpr char CLAP_EXT_STATE[] = "clap.state";
inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";
inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";
inline constexpr char CLAP_EXT_GUI[] = "clap.gui";
inline constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";
inline constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";
inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";
inline constexpr char CLAP_EXT_LOG[] = "clap.log";

// ---- Audio ports ----

inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

enum : uint32_t {
  CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
  CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
  CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

struct clap_audio_port_info {
  clap_id id;                  // stable; may repeat between inputs and outputs
  char name[CLAP_NAME_SIZE];   // display name
  uint32_t flags;              // CLAP_AUDIO_PORT_*
  uint32_t channel_count;
  const char* port_type;       // CLAP_PORT_MONO, ...; null: unspecified
  clap_id in_place_pair;       // the opposite port that may share buffers, or CLAP_INVALID_ID
};

struct clap_plugin_audio_ports {
  uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);  // main
  bool(CLAP_ABI* get)(const clap_plugin* plugin, uint32_t index, bool is_input,
                      clap_audio_port_info* info);                      // main
};

struct clap_host_audio_ports {
  bool(CLAP_ABI* is_rescan_flag_supported)(const clap_host* host, uint32_t flag);  // main
  void(CLAP_ABI* rescan)(const clap_host* host, uint32_t flags);                   // main
};

// ---- Note ports ----

enum : uint32_t {
  CLAP_NOTE_DIALECT_CLAP = 1u << 0,
  CLAP_NOTE_DIALECT_MIDI = 1u << 1,
  CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2,
  CLAP_NOTE_DIALECT_MIDI2 = 1u << 3,
};

struct clap_note_port_info {
  clap_id id;                   // stable
  uint32_t supported_dialects;  // CLAP_NOTE_DIALECT_*
  uint32_t preferred_dialect;   // one of them
  char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports {
  uint32_t(CLAP_ABI* count)(const clap_plugin* plugin, bool is_input);  // main
  bool(CLAP_ABI* get)(const clap_plugin* plugin, uint32_t index, bool is_input,
                      clap_note_port_info* info);                      // main
};

struct clap_host_note_ports {
  uint32_t(CLAP_ABI* supported_dialects)(const clap_host* host);  // main
  void(CLAP_ABI* rescan)(const clap_host* host, uint32_t flags);  // main
};

// ---- Parameters ----

enum : uint32_t {
  CLAP_PARAM_IS_STEPPED = 1u << 0,
  CLAP_PARAM_IS_PERIODIC = 1u << 1,
  CLAP_PARAM_IS_HIDDEN = 1u << 2,
  CLAP_PARAM_IS_READONLY = 1u << 3,
  CLAP_PARAM_IS_BYPASS = 1u << 4,
  CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
  CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1u << 6,
  CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1u << 7,
  CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1u << 8,
  CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1u << 9,
  CLAP_PARAM_IS_MODULATABLE = 1u << 10,
  CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1u << 11,
  CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1u << 12,
  CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1u << 13,
  CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1u << 14,
  CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
  CLAP_PARAM_IS_ENUM = 1u << 16,
};

struct clap_param_info {
  clap_id id;                     // stable forever: automation and state name it
  uint32_t flags;                 // CLAP_PARAM_*
  void* cookie;                   // echoed in the host's events, or null
  char name[CLAP_NAME_SIZE];      // display name
  char module[CLAP_PATH_SIZE];    // "/"-separated group, may be empty
  double min_value;               // plain values, finite
  double max_value;
  double default_value;
};

struct clap_plugin_params {
  uint32_t(CLAP_ABI* count)(const clap_plugin* plugin);                                   // main
  bool(CLAP_ABI* get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* info);  // main
  bool(CLAP_ABI* get_value)(const clap_plugin* plugin, clap_id param_id, double* value);  // main
  bool(CLAP_ABI* value_to_text)(const clap_plugin* plugin, clap_id param_id, double value, char* out,
                                uint32_t out_capacity);                                   // main
  bool(CLAP_ABI* text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* text,
                                double* value);                                           // main
  // Active: audio (never concurrent with process); inactive: main.
  void(CLAP_ABI* flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

enum : uint32_t {
  CLAP_PARAM_RESCAN_VALUES = 1u << 0,
  CLAP_PARAM_RESCAN_TEXT = 1u << 1,
  CLAP_PARAM_RESCAN_INFO = 1u << 2,
  CLAP_PARAM_RESCAN_ALL = 1u << 3,
};
enum : uint32_t {
  CLAP_PARAM_CLEAR_ALL = 1u << 0,
  CLAP_PARAM_CLEAR_AUTOMATIONS = 1u << 1,
  CLAP_PARAM_CLEAR_MODULATIONS = 1u << 2,
};

struct clap_host_params {
  void(CLAP_ABI* rescan)(const clap_host* host, uint32_t flags);                  // main
  void(CLAP_ABI* clear)(const clap_host* host, clap_id param_id, uint32_t flags);  // main
  void(CLAP_ABI* request_flush)(const clap_host* host);                          // any but audio
};

// ---- State ----

struct clap_istream {
  void* ctx;
  // Bytes read (may be fewer than asked), 0 at the end, -1 on error.
  int64_t(CLAP_ABI* read)(const clap_istream* stream, void* buffer, uint64_t size);
};

struct clap_ostream {
  void* ctx;
  // Bytes written (may be fewer than asked), -1 on error.
  int64_t(CLAP_ABI* write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};

struct clap_plugin_state {
  bool(CLAP_ABI* save)(const clap_plugin* plugin, const clap_ostream* stream);  // main
  bool(CLAP_ABI* load)(const clap_plugin* plugin, const clap_istream* stream);  // main
};

struct clap_host_state {
  void(CLAP_ABI* mark_dirty)(const clap_host* host);  // main
};

// ---- Latency and tail ----

struct clap_plugin_latency {
  uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);  // main, being activated or active
};
struct clap_host_latency {
  void(CLAP_ABI* changed)(const clap_host* host);  // main, only while being activated
};
struct clap_plugin_tail {
  uint32_t(CLAP_ABI* get)(const clap_plugin* plugin);  // main or audio; >= INT32_MAX: infinite
};
struct clap_host_tail {
  void(CLAP_ABI* changed)(const clap_host* host);  // audio
};

// ---- Editor window ----

inline constexpr char CLAP_WINDOW_API_WIN32[] = "win32";
inline constexpr char CLAP_WINDOW_API_X11[] = "x11";
inline constexpr char CLAP_WINDOW_API_COCOA[] = "cocoa";
inline constexpr char CLAP_WINDOW_API_UIKIT[] = "uikit";
inline constexpr char CLAP_WINDOW_API_WAYLAND[] = "wayland";

using clap_xwnd = unsigned long;  // an X11 window id
using clap_hwnd = void*;          // a Win32 HWND

struct clap_window {
  const char* api;  // one of the CLAP_WINDOW_API_* strings
  union {
    void* cocoa;
    void* uikit;
    clap_xwnd x11;
    clap_hwnd win32;
    void* ptr;
  };
};

struct clap_gui_resize_hints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;  // with both directions resizable only
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
};

// Every slot: main. Sizes are physical pixels for win32 and x11.
struct clap_plugin_gui {
  bool(CLAP_ABI* is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
  bool(CLAP_ABI* get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
  bool(CLAP_ABI* create)(const clap_plugin* plugin, const char* api, bool is_floating);
  void(CLAP_ABI* destroy)(const clap_plugin* plugin);
  bool(CLAP_ABI* set_scale)(const clap_plugin* plugin, double scale);
  bool(CLAP_ABI* get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
  bool(CLAP_ABI* can_resize)(const clap_plugin* plugin);
  bool(CLAP_ABI* get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
  bool(CLAP_ABI* adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
  bool(CLAP_ABI* set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
  bool(CLAP_ABI* set_parent)(const clap_plugin* plugin, const clap_window* window);
  bool(CLAP_ABI* set_transient)(const clap_plugin* plugin, const clap_window* window);
  void(CLAP_ABI* suggest_title)(const clap_plugin* plugin, const char* title);
  bool(CLAP_ABI* show)(const clap_plugin* plugin);
  bool(CLAP_ABI* hide)(const clap_plugin* plugin);
};

// Every slot: any thread.
struct clap_host_gui {
  void(CLAP_ABI* resize_hints_changed)(const clap_host* host);
  bool(CLAP_ABI* request_resize)(const clap_host* host, uint32_t width, uint32_t height);
  bool(CLAP_ABI* request_show)(const clap_host* host);
  bool(CLAP_ABI* request_hide)(const clap_host* host);
  void(CLAP_ABI* closed)(const clap_host* host, bool was_destroyed);
};

// ---- Timers and file descriptors (all main) ----

struct clap_plugin_timer_support {
  void(CLAP_ABI* on_timer)(const clap_plugin* plugin, clap_id timer_id);
};
struct clap_host_timer_support {
  bool(CLAP_ABI* register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);
  bool(CLAP_ABI* unregister_timer)(const clap_host* host, clap_id timer_id);
};

enum : uint32_t {
  CLAP_POSIX_FD_READ = 1u << 0,
  CLAP_POSIX_FD_WRITE = 1u << 1,
  CLAP_POSIX_FD_ERROR = 1u << 2,
};

struct clap_plugin_posix_fd_support {
  void(CLAP_ABI* on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);  // level-triggered
};
struct clap_host_posix_fd_support {
  bool(CLAP_ABI* register_fd)(const clap_host* host, int fd, uint32_t flags);
  bool(CLAP_ABI* modify_fd)(const clap_host* host, int fd, uint32_t flags);
  bool(CLAP_ABI* unregister_fd)(const clap_host* host, int fd);
};

// ---- Host debugging aids (any) ----

struct clap_host_thread_check {
  bool(CLAP_ABI* is_main_thread)(const clap_host* host);
  bool(CLAP_ABI* is_audio_thread)(const clap_host* host);
};

enum : int32_t {
  CLAP_LOG_DEBUG = 0,
  CLAP_LOG_INFO = 1,
  CLAP_LOG_WARNING = 2,
  CLAP_LOG_ERROR = 3,
  CLAP_LOG_FATAL = 4,
  CLAP_LOG_HOST_MISBEHAVING = 5,
  CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

struct clap_host_log {
  void(CLAP_ABI* log)(const clap_host* host, int32_t severity, const char* message);
};

}  // extern "C"

// Our hand-written declarations against the interface's published layout: every record's size
// and every field's offset on 64-bit Windows and Linux, and the numbers and ids a host compares.
// A wrong number here means a host reads garbage, so each value is copied from the interface's
// fact tables, not derived from our headers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "clap/clap_abi.h"
#include "clap/clap_ext.h"

namespace {

struct Field {
  const char* name;
  size_t actual, expected;
};

#define AT(type, field, offset) Field{#type "." #field, offsetof(type, field), offset}
#define SIZE(type, bytes) Field{"sizeof " #type, sizeof(type), bytes}

const Field kCore[] = {
    SIZE(clap_version_t, 12), AT(clap_version_t, major, 0), AT(clap_version_t, minor, 4),
    AT(clap_version_t, revision, 8),
    SIZE(clap_plugin_entry, 40), AT(clap_plugin_entry, clap_version, 0), AT(clap_plugin_entry, init, 16),
    AT(clap_plugin_entry, deinit, 24), AT(clap_plugin_entry, get_factory, 32),
    SIZE(clap_plugin_factory, 24), AT(clap_plugin_factory, get_plugin_count, 0),
    AT(clap_plugin_factory, get_plugin_descriptor, 8), AT(clap_plugin_factory, create_plugin, 16),
    SIZE(clap_plugin_descriptor, 88), AT(clap_plugin_descriptor, id, 16), AT(clap_plugin_descriptor, name, 24),
    AT(clap_plugin_descriptor, vendor, 32), AT(clap_plugin_descriptor, url, 40),
    AT(clap_plugin_descriptor, manual_url, 48), AT(clap_plugin_descriptor, support_url, 56),
    AT(clap_plugin_descriptor, version, 64), AT(clap_plugin_descriptor, description, 72),
    AT(clap_plugin_descriptor, features, 80),
    SIZE(clap_host, 88), AT(clap_host, host_data, 16), AT(clap_host, name, 24), AT(clap_host, vendor, 32),
    AT(clap_host, url, 40), AT(clap_host, version, 48), AT(clap_host, get_extension, 56),
    AT(clap_host, request_restart, 64), AT(clap_host, request_process, 72), AT(clap_host, request_callback, 80),
    SIZE(clap_plugin, 96), AT(clap_plugin, desc, 0), AT(clap_plugin, plugin_data, 8), AT(clap_plugin, init, 16),
    AT(clap_plugin, destroy, 24), AT(clap_plugin, activate, 32), AT(clap_plugin, deactivate, 40),
    AT(clap_plugin, start_processing, 48), AT(clap_plugin, stop_processing, 56), AT(clap_plugin, reset, 64),
    AT(clap_plugin, process, 72), AT(clap_plugin, get_extension, 80), AT(clap_plugin, on_main_thread, 88),
};

const Field kProcess[] = {
    SIZE(clap_process, 64), AT(clap_process, steady_time, 0), AT(clap_process, frames_count, 8),
    AT(clap_process, transport, 16), AT(clap_process, audio_inputs, 24), AT(clap_process, audio_outputs, 32),
    AT(clap_process, audio_inputs_count, 40), AT(clap_process, audio_outputs_count, 44),
    AT(clap_process, in_events, 48), AT(clap_process, out_events, 56),
    SIZE(clap_audio_buffer, 32), AT(clap_audio_buffer, data32, 0), AT(clap_audio_buffer, data64, 8),
    AT(clap_audio_buffer, channel_count, 16), AT(clap_audio_buffer, latency, 20),
    AT(clap_audio_buffer, constant_mask, 24),
    SIZE(clap_input_events, 24), AT(clap_input_events, ctx, 0), AT(clap_input_events, size, 8),
    AT(clap_input_events, get, 16),
    SIZE(clap_output_events, 16), AT(clap_output_events, ctx, 0), AT(clap_output_events, try_push, 8),
};

const Field kEvents[] = {
    SIZE(clap_event_header, 16), AT(clap_event_header, size, 0), AT(clap_event_header, time, 4),
    AT(clap_event_header, space_id, 8), AT(clap_event_header, type, 10), AT(clap_event_header, flags, 12),
    SIZE(clap_event_param_value, 56), AT(clap_event_param_value, param_id, 16),
    AT(clap_event_param_value, cookie, 24), AT(clap_event_param_value, note_id, 32),
    AT(clap_event_param_value, port_index, 36), AT(clap_event_param_value, channel, 38),
    AT(clap_event_param_value, key, 40), AT(clap_event_param_value, value, 48),
    SIZE(clap_event_param_mod, 56), AT(clap_event_param_mod, param_id, 16), AT(clap_event_param_mod, cookie, 24),
    AT(clap_event_param_mod, note_id, 32), AT(clap_event_param_mod, port_index, 36),
    AT(clap_event_param_mod, channel, 38), AT(clap_event_param_mod, key, 40), AT(clap_event_param_mod, amount, 48),
    SIZE(clap_event_param_gesture, 20), AT(clap_event_param_gesture, param_id, 16),
    SIZE(clap_event_transport, 104), AT(clap_event_transport, flags, 16),
    AT(clap_event_transport, song_pos_beats, 24), AT(clap_event_transport, song_pos_seconds, 32),
    AT(clap_event_transport, tempo, 40), AT(clap_event_transport, tempo_inc, 48),
    AT(clap_event_transport, loop_start_beats, 56), AT(clap_event_transport, loop_end_beats, 64),
    AT(clap_event_transport, loop_start_seconds, 72), AT(clap_event_transport, loop_end_seconds, 80),
    AT(clap_event_transport, bar_start, 88), AT(clap_event_transport, bar_number, 96),
    AT(clap_event_transport, tsig_num, 100), AT(clap_event_transport, tsig_denom, 102),
    SIZE(clap_event_midi, 24), AT(clap_event_midi, port_index, 16), AT(clap_event_midi, data, 18),
    SIZE(clap_event_note, 40), AT(clap_event_note, note_id, 16), AT(clap_event_note, port_index, 20),
    AT(clap_event_note, channel, 22), AT(clap_event_note, key, 24), AT(clap_event_note, velocity, 32),
};

const Field kExtensions[] = {
    SIZE(clap_audio_port_info, 288), AT(clap_audio_port_info, id, 0), AT(clap_audio_port_info, name, 4),
    AT(clap_audio_port_info, flags, 260), AT(clap_audio_port_info, channel_count, 264),
    AT(clap_audio_port_info, port_type, 272), AT(clap_audio_port_info, in_place_pair, 280),
    SIZE(clap_plugin_audio_ports, 16), AT(clap_plugin_audio_ports, get, 8),
    SIZE(clap_host_audio_ports, 16), AT(clap_host_audio_ports, rescan, 8),
    SIZE(clap_note_port_info, 268), AT(clap_note_port_info, supported_dialects, 4),
    AT(clap_note_port_info, preferred_dialect, 8), AT(clap_note_port_info, name, 12),
    SIZE(clap_plugin_note_ports, 16), AT(clap_plugin_note_ports, get, 8),
    SIZE(clap_host_note_ports, 16), AT(clap_host_note_ports, rescan, 8),
    SIZE(clap_param_info, 1320), AT(clap_param_info, id, 0), AT(clap_param_info, flags, 4),
    AT(clap_param_info, cookie, 8), AT(clap_param_info, name, 16), AT(clap_param_info, module, 272),
    AT(clap_param_info, min_value, 1296), AT(clap_param_info, max_value, 1304),
    AT(clap_param_info, default_value, 1312),
    SIZE(clap_plugin_params, 48), AT(clap_plugin_params, count, 0), AT(clap_plugin_params, get_info, 8),
    AT(clap_plugin_params, get_value, 16), AT(clap_plugin_params, value_to_text, 24),
    AT(clap_plugin_params, text_to_value, 32), AT(clap_plugin_params, flush, 40),
    SIZE(clap_host_params, 24), AT(clap_host_params, rescan, 0), AT(clap_host_params, clear, 8),
    AT(clap_host_params, request_flush, 16),
    SIZE(clap_plugin_state, 16), AT(clap_plugin_state, save, 0), AT(clap_plugin_state, load, 8),
    SIZE(clap_host_state, 8),
    SIZE(clap_istream, 16), AT(clap_istream, ctx, 0), AT(clap_istream, read, 8),
    SIZE(clap_ostream, 16), AT(clap_ostream, ctx, 0), AT(clap_ostream, write, 8),
    SIZE(clap_plugin_latency, 8), SIZE(clap_host_latency, 8), SIZE(clap_plugin_tail, 8), SIZE(clap_host_tail, 8),
    SIZE(clap_window, 16), AT(clap_window, api, 0), AT(clap_window, x11, 8), AT(clap_window, win32, 8),
    AT(clap_window, ptr, 8),
    SIZE(clap_gui_resize_hints, 12), AT(clap_gui_resize_hints, can_resize_vertically, 1),
    AT(clap_gui_resize_hints, preserve_aspect_ratio, 2), AT(clap_gui_resize_hints, aspect_ratio_width, 4),
    AT(clap_gui_resize_hints, aspect_ratio_height, 8),
    SIZE(clap_plugin_gui, 120), AT(clap_plugin_gui, is_api_supported, 0), AT(clap_plugin_gui, get_preferred_api, 8),
    AT(clap_plugin_gui, create, 16), AT(clap_plugin_gui, destroy, 24), AT(clap_plugin_gui, set_scale, 32),
    AT(clap_plugin_gui, get_size, 40), AT(clap_plugin_gui, can_resize, 48), AT(clap_plugin_gui, get_resize_hints, 56),
    AT(clap_plugin_gui, adjust_size, 64), AT(clap_plugin_gui, set_size, 72), AT(clap_plugin_gui, set_parent, 80),
    AT(clap_plugin_gui, set_transient, 88), AT(clap_plugin_gui, suggest_title, 96), AT(clap_plugin_gui, show, 104),
    AT(clap_plugin_gui, hide, 112),
    SIZE(clap_host_gui, 40), AT(clap_host_gui, resize_hints_changed, 0), AT(clap_host_gui, request_resize, 8),
    AT(clap_host_gui, request_show, 16), AT(clap_host_gui, request_hide, 24), AT(clap_host_gui, closed, 32),
    SIZE(clap_plugin_timer_support, 8), SIZE(clap_host_timer_support, 16),
    AT(clap_host_timer_support, unregister_timer, 8),
    SIZE(clap_plugin_posix_fd_support, 8), SIZE(clap_host_posix_fd_support, 24),
    AT(clap_host_posix_fd_support, modify_fd, 8), AT(clap_host_posix_fd_support, unregister_fd, 16),
    SIZE(clap_host_thread_check, 16), AT(clap_host_thread_check, is_audio_thread, 8),
    SIZE(clap_host_log, 8),
};

void expect_fields(const Field* fields, size_t count) {
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(fields[i].expected, fields[i].actual) << fields[i].name;
}

TEST(ClapAbiLayout, CoreObjects) { expect_fields(kCore, std::size(kCore)); }
TEST(ClapAbiLayout, ProcessAndEventLists) { expect_fields(kProcess, std::size(kProcess)); }
TEST(ClapAbiLayout, Events) { expect_fields(kEvents, std::size(kEvents)); }
TEST(ClapAbiLayout, Extensions) { expect_fields(kExtensions, std::size(kExtensions)); }

TEST(ClapAbiLayout, AlignmentsOfTheSmallRecords) {
  EXPECT_EQ(4u, alignof(clap_version_t));
  EXPECT_EQ(4u, alignof(clap_event_header));
  EXPECT_EQ(4u, alignof(clap_event_param_gesture));
  EXPECT_EQ(4u, alignof(clap_event_midi));
  EXPECT_EQ(4u, alignof(clap_note_port_info));
  EXPECT_EQ(4u, alignof(clap_gui_resize_hints));
  EXPECT_EQ(1u, sizeof(bool));
}

// Numbers and strings a host compares with its own.
TEST(ClapAbiLayout, NumbersAndIds) {
  struct Number {
    const char* name;
    uint64_t actual, expected;
  };
  const Number numbers[] = {
      {"CLAP_INVALID_ID", CLAP_INVALID_ID, 0xFFFFFFFFu},
      {"CLAP_NAME_SIZE", CLAP_NAME_SIZE, 256},
      {"CLAP_PATH_SIZE", CLAP_PATH_SIZE, 1024},
      {"PARAM_VALUE", CLAP_EVENT_PARAM_VALUE, 5},
      {"PARAM_MOD", CLAP_EVENT_PARAM_MOD, 6},
      {"GESTURE_BEGIN", CLAP_EVENT_PARAM_GESTURE_BEGIN, 7},
      {"GESTURE_END", CLAP_EVENT_PARAM_GESTURE_END, 8},
      {"TRANSPORT", CLAP_EVENT_TRANSPORT, 9},
      {"MIDI", CLAP_EVENT_MIDI, 10},
      {"MIDI_SYSEX", CLAP_EVENT_MIDI_SYSEX, 11},
      {"MIDI2", CLAP_EVENT_MIDI2, 12},
      {"DONT_RECORD", CLAP_EVENT_DONT_RECORD, 2},
      {"HAS_TEMPO", CLAP_TRANSPORT_HAS_TEMPO, 1},
      {"HAS_BEATS_TIMELINE", CLAP_TRANSPORT_HAS_BEATS_TIMELINE, 2},
      {"HAS_TIME_SIGNATURE", CLAP_TRANSPORT_HAS_TIME_SIGNATURE, 8},
      {"IS_PLAYING", CLAP_TRANSPORT_IS_PLAYING, 16},
      {"IS_STEPPED", CLAP_PARAM_IS_STEPPED, 1},
      {"IS_READONLY", CLAP_PARAM_IS_READONLY, 8},
      {"IS_BYPASS", CLAP_PARAM_IS_BYPASS, 16},
      {"IS_AUTOMATABLE", CLAP_PARAM_IS_AUTOMATABLE, 32},
      {"IS_MODULATABLE", CLAP_PARAM_IS_MODULATABLE, 1024},
      {"REQUIRES_PROCESS", CLAP_PARAM_REQUIRES_PROCESS, 32768},
      {"IS_ENUM", CLAP_PARAM_IS_ENUM, 65536},
      {"RESCAN_VALUES", CLAP_PARAM_RESCAN_VALUES, 1},
      {"RESCAN_ALL", CLAP_PARAM_RESCAN_ALL, 8},
      {"DIALECT_MIDI", CLAP_NOTE_DIALECT_MIDI, 2},
      {"PORT_IS_MAIN", CLAP_AUDIO_PORT_IS_MAIN, 1},
      {"POSIX_FD_ERROR", CLAP_POSIX_FD_ERROR, 4},
      {"LOG_HOST_MISBEHAVING", static_cast<uint64_t>(CLAP_LOG_HOST_MISBEHAVING), 5},
      {"PROCESS_CONTINUE", static_cast<uint64_t>(CLAP_PROCESS_CONTINUE), 1},
      {"PROCESS_SLEEP", static_cast<uint64_t>(CLAP_PROCESS_SLEEP), 4},
  };
  for (const Number& n : numbers) EXPECT_EQ(n.expected, n.actual) << n.name;
  EXPECT_EQ(2147483648.0, CLAP_BEATTIME_FACTOR);
  struct Id {
    const char* actual;
    const char* expected;
  };
  const Id ids[] = {
      {CLAP_PLUGIN_FACTORY_ID, "clap.plugin-factory"}, {CLAP_EXT_AUDIO_PORTS, "clap.audio-ports"},
      {CLAP_EXT_NOTE_PORTS, "clap.note-ports"},        {CLAP_EXT_PARAMS, "clap.params"},
      {CLAP_EXT_STATE, "clap.state"},                  {CLAP_EXT_LATENCY, "clap.latency"},
      {CLAP_EXT_TAIL, "clap.tail"},                    {CLAP_EXT_GUI, "clap.gui"},
      {CLAP_EXT_TIMER_SUPPORT, "clap.timer-support"},  {CLAP_EXT_POSIX_FD_SUPPORT, "clap.posix-fd-support"},
      {CLAP_EXT_THREAD_CHECK, "clap.thread-check"},    {CLAP_EXT_LOG, "clap.log"},
      {CLAP_PORT_MONO, "mono"},                        {CLAP_WINDOW_API_WIN32, "win32"},
      {CLAP_WINDOW_API_X11, "x11"},                    {CLAP_WINDOW_API_WAYLAND, "wayland"},
  };
  for (const Id& id : ids) EXPECT_STREQ(id.expected, id.actual);
}

}  // namespace

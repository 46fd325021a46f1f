#include "clap/clap_ports.h"

#include <cstring>

namespace {

void copy_name(char (&out)[CLAP_NAME_SIZE], const char* name) {
  strncpy(out, name, CLAP_NAME_SIZE - 1);
  out[CLAP_NAME_SIZE - 1] = '\0';
}

// [main thread] One port each way.
uint32_t CLAP_ABI audio_port_count(const clap_plugin*, bool) { return 1; }

// [main thread] The output may share the input's buffer: the engine reads each sample before
// it writes it.
bool CLAP_ABI audio_port_get(const clap_plugin*, uint32_t index, bool is_input, clap_audio_port_info* info) {
  if (index != 0 || !info) return false;
  memset(info, 0, sizeof *info);
  info->id = CLAP_YAWPA_AUDIO_PORT_ID;
  copy_name(info->name, is_input ? "Input" : "Output");
  info->flags = CLAP_AUDIO_PORT_IS_MAIN;
  info->channel_count = 1;
  info->port_type = CLAP_PORT_MONO;
  info->in_place_pair = CLAP_YAWPA_AUDIO_PORT_ID;
  return true;
}

// [main thread] The pedal's MIDI comes in; nothing goes out.
uint32_t CLAP_ABI note_port_count(const clap_plugin*, bool is_input) { return is_input ? 1 : 0; }

bool CLAP_ABI note_port_get(const clap_plugin*, uint32_t index, bool is_input, clap_note_port_info* info) {
  if (index != 0 || !is_input || !info) return false;
  memset(info, 0, sizeof *info);
  info->id = CLAP_YAWPA_NOTE_PORT_ID;
  info->supported_dialects = CLAP_NOTE_DIALECT_MIDI;
  info->preferred_dialect = CLAP_NOTE_DIALECT_MIDI;
  copy_name(info->name, "MIDI pedal");
  return true;
}

}  // namespace

const clap_plugin_audio_ports clap_yawpa_audio_ports = {audio_port_count, audio_port_get};
const clap_plugin_note_ports clap_yawpa_note_ports = {note_port_count, note_port_get};

// The plug-in's ports: one mono audio input and one mono audio output, main and an in-place
// pair, and one MIDI note input for an expression pedal. They never change.
#pragma once

#include "clap/clap_ext.h"

inline constexpr clap_id CLAP_YAWPA_AUDIO_PORT_ID = 0;  // the input's and the output's id
inline constexpr clap_id CLAP_YAWPA_NOTE_PORT_ID = 0;

extern const clap_plugin_audio_ports clap_yawpa_audio_ports;
extern const clap_plugin_note_ports clap_yawpa_note_ports;

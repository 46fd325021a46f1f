// The params extension: the 36 parameters' descriptions (32 inputs, 4 read-only outputs),
// their values, their texts, and the flush that applies events outside blocks.
//
// Values are plain, as CLAP has them everywhere: the ranges of dsp/params.h, not 0..1.
#include <cstring>

#include "clap/clap_plugin.h"
#include "dsp/param_text.h"

namespace {

// The group each parameter is shown in: hosts that tree parameters by module show the three
// settings of the pedal, the LFO and the envelope each as one branch.
const char* module_of(uint32_t index) {
  struct Span {
    uint32_t first, last;
    const char* module;
  };
  static const Span kSpans[] = {
      {PARAM_HEEL_JAW, PARAM_HEEL_AGE, "Heel"},   {PARAM_MID_ON, PARAM_MID_AGE, "Mid"},
      {PARAM_TOE_JAW, PARAM_TOE_AGE, "Toe"},      {PARAM_LFO_ON, PARAM_LFO_SYNC_PHASE, "LFO"},
      {PARAM_ENV_ON, PARAM_ENV_RELEASE, "Envelope"}, {PARAM_OUT_POSITION, PARAM_OUT_ENV, "Outputs"},
  };
  for (const Span& s : kSpans) {
    if (index >= s.first && index <= s.last) return s.module;
  }
  return "";
}

// Toggles, the bypass and the integer sync rate take whole values only. None is an enum: the
// formats' value texts are numbers, and an enum is shown by its texts.
uint32_t flags_of(uint32_t index) {
  if (index >= PARAM_INPUT_COUNT) return CLAP_PARAM_IS_READONLY;
  const uint32_t kind = param_input_ranges[index].flags;
  uint32_t flags = CLAP_PARAM_IS_AUTOMATABLE;
  if (kind & (PARAM_FLAG_TOGGLE | PARAM_FLAG_INTEGER | PARAM_FLAG_BYPASS)) flags |= CLAP_PARAM_IS_STEPPED;
  if (kind & PARAM_FLAG_BYPASS) flags |= CLAP_PARAM_IS_BYPASS;
  if (clap_param_is_modulatable(index)) flags |= CLAP_PARAM_IS_MODULATABLE;
  return flags;
}

void copy_text(char* out, size_t capacity, const char* text) {
  strncpy(out, text, capacity - 1);
  out[capacity - 1] = '\0';
}

// The index of a host id, or false.
bool index_of(clap_id id, uint32_t* index) { return param_index_from_id(id, index); }

// [main thread]
uint32_t CLAP_ABI params_count(const clap_plugin*) { return PARAM_COUNT; }

// [main thread]
bool CLAP_ABI params_get_info(const clap_plugin*, uint32_t index, clap_param_info* info) {
  if (index >= PARAM_COUNT || !info) return false;
  const ParamRange* range = param_range(index);
  memset(info, 0, sizeof *info);
  info->id = param_infos[index].id;
  info->flags = flags_of(index);
  info->cookie = nullptr;
  copy_text(info->name, sizeof info->name, param_infos[index].title);
  copy_text(info->module, sizeof info->module, module_of(index));
  info->min_value = range->min;
  info->max_value = range->max;
  info->default_value = range->def;
  return true;
}

// [main thread] The latest value the audio side recorded (or a restored state staged).
bool CLAP_ABI params_get_value(const clap_plugin* face, clap_id id, double* value) {
  uint32_t index = 0;
  if (!value || !index_of(id, &index)) return false;
  *value = clap_plugin_shown_value(clap_plugin_from(face), index);
  return true;
}

// [main thread] The text every format writes, with its unit left to the host. A capacity too
// small for the whole text gives false rather than a cut number.
bool CLAP_ABI params_value_to_text(const clap_plugin*, clap_id id, double value, char* out, uint32_t capacity) {
  uint32_t index = 0;
  if (!out || capacity == 0 || !index_of(id, &index)) return false;
  char text[PARAM_VALUE_TEXT_SIZE];
  param_value_text(param_printable_value(index, value), text);
  const size_t length = strlen(text);
  if (length + 1 > capacity) return false;
  memcpy(out, text, length + 1);
  return true;
}

// [main thread] A typed number beyond the range means its end.
bool CLAP_ABI params_text_to_value(const clap_plugin*, clap_id id, const char* text, double* value) {
  uint32_t index = 0;
  double plain = 0;
  if (!text || !value || !index_of(id, &index) || !param_text_value(text, &plain)) return false;
  *value = param_typed_plain(index, plain);
  return true;
}

// [audio thread while active, else main thread; never during a block]
void CLAP_ABI params_flush(const clap_plugin* face, const clap_input_events* in, const clap_output_events* out) {
  clap_plugin_flush(clap_plugin_from(face), in, out);
}

}  // namespace

// Modulation is offered where a modulator makes musical sense and the engine glides anyway:
// the pedal position, the mix, and the vocal settings of heel, mid and toe (continuous
// percentages, each smoothed by the band tunings or the mix glide). Switches, the LFO's and the
// envelope's own settings and the bypass are set, not modulated.
bool clap_param_is_modulatable(uint32_t index) {
  switch (index) {
    case PARAM_POSITION:
    case PARAM_MIX:
      return true;
    case PARAM_MID_ON:
      return false;
    default:
      return index >= PARAM_HEEL_JAW && index <= PARAM_TOE_AGE;
  }
}

const clap_plugin_params clap_yawpa_params = {params_count,         params_get_info,      params_get_value,
                                              params_value_to_text, params_text_to_value, params_flush};

// The parameter table: the one source of every parameter's identity, range, default, kind
// and value mapping. Every other part of the plug-in names a parameter by its index here
// (0 to 31 inputs, 32 to 35 read-only outputs). IDs are stored by hosts in projects and
// automation, so they never change; the description files of both plug-in formats are
// generated from this table, so the two cannot drift apart.
//
// All functions are pure functions of constant tables. [any thread; realtime-safe: no
// allocation, no locks, no library maths]
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
  PARAM_INPUT_COUNT = 32,
  PARAM_OUTPUT_COUNT = 4,
  PARAM_COUNT = 36,
};

// Parameter indices, in table order.
enum ParamIndex : uint32_t {
  PARAM_POSITION = 0,
  PARAM_MIX,
  PARAM_HEEL_JAW,
  PARAM_HEEL_TONGUE,
  PARAM_HEEL_COLOR,
  PARAM_HEEL_SEX,
  PARAM_HEEL_AGE,
  PARAM_MID_ON,
  PARAM_MID_JAW,
  PARAM_MID_TONGUE,
  PARAM_MID_COLOR,
  PARAM_MID_SEX,
  PARAM_MID_AGE,
  PARAM_TOE_JAW,
  PARAM_TOE_TONGUE,
  PARAM_TOE_COLOR,
  PARAM_TOE_SEX,
  PARAM_TOE_AGE,
  PARAM_LFO_ON,
  PARAM_LFO_WAVEFORM,
  PARAM_LFO_AMOUNT,
  PARAM_LFO_BIAS,
  PARAM_LFO_SKEW,
  PARAM_LFO_SYNC,
  PARAM_LFO_FREE_RATE,
  PARAM_LFO_SYNC_RATE,
  PARAM_LFO_SYNC_PHASE,
  PARAM_ENV_ON,
  PARAM_ENV_AMOUNT,
  PARAM_ENV_ATTACK,
  PARAM_ENV_RELEASE,
  PARAM_BYPASS,
  PARAM_OUT_POSITION = 32,  // modulated position, percent
  PARAM_OUT_LFO_PHASE,      // LFO phase, turns 0 to 1
  PARAM_OUT_LFO,            // LFO output, -1 to 1
  PARAM_OUT_ENV,            // envelope output, -1 to 1 (may exceed it)
};

// Kind bits of a range record.
enum ParamFlag : uint32_t {
  PARAM_FLAG_BYPASS = 1,
  PARAM_FLAG_TOGGLE = 2,
  PARAM_FLAG_INTEGER = 4,
  PARAM_FLAG_LOG = 8,
};

// VST3 ParameterInfo flag bits used by the host descriptions.
enum ParamHostFlag : uint32_t {
  PARAM_HOST_CAN_AUTOMATE = 1,
  PARAM_HOST_READ_ONLY = 2,
  PARAM_HOST_IS_BYPASS = 0x10000,
};

// One range record; inputs and outputs each have their own table of these.
struct ParamRange {
  uint64_t index;     // the parameter's index, 0 to 35
  double min;         // plain minimum
  double max;         // plain maximum
  double def;         // plain default
  uint32_t flags;     // ParamFlag bits (toggles carry TOGGLE | INTEGER)
  double log_factor;  // ln(max / min) for logarithmic parameters, else 0
};

// The host description of a parameter (what a VST3 ParameterInfo carries), in UTF-8; the
// VST3 adapter widens the strings to UTF-16.
struct ParamInfo {
  uint32_t id;                // stable 31-bit host id (sdbm hash of the symbol)
  const char* title;          // full name
  const char* short_title;    // short name
  const char* unit;           // unit label, "" for none
  int32_t step_count;         // 0 continuous, 1 toggle, 23 for the sync rate
  double default_normalized;  // default in 0..1
  uint32_t host_flags;        // ParamHostFlag bits
};

extern const ParamRange param_input_ranges[PARAM_INPUT_COUNT];
extern const ParamRange param_output_ranges[PARAM_OUTPUT_COUNT];
extern const ParamInfo param_infos[PARAM_COUNT];
// State keys of the 32 inputs ("position", "heel_jaw", ...): the stored names, ASCII.
extern const char* const param_state_keys[PARAM_INPUT_COUNT];

// The range record of index 0..35 (inputs from their table, outputs from theirs); null for
// any other index.
const ParamRange* param_range(uint32_t index);

// The 31-bit sdbm hash of a symbol: h = c + (h << 6) + (h << 16) - h per byte, then
// h & 0x7FFFFFFF.
uint32_t param_sdbm_id(const char* symbol, size_t length);

// Looks a host id up; true and *index set when the id is one of the 36, else false.
bool param_index_from_id(uint32_t id, uint32_t* index);

// Index 0..31 of a state key given as bytes (not terminated); -1 when it is none.
int32_t param_index_from_key(const char* key, size_t length);

// Normalised (0..1) to plain and back, by the index's range record. Out-of-table indices
// give 0.
double param_to_plain(uint32_t index, double normalized);
double param_to_normalized(uint32_t index, double plain);

// Conditions a plain value that came from a normalised one: toggles and bypass snap to 0/1
// at 0.5, integers round half away from zero, then everything is clamped to [min, max].
// NaN stays NaN (the engine reads it as off); index out of table gives the value unchanged.
double param_condition(uint32_t index, double plain);

// Deterministic double-precision exp and ln, used by the conversions above instead of the C
// library's: the two targets' libraries round differently, and the audio thread must not
// call library maths at all. Accurate to about one unit in the last place.
double param_exp(double x);
double param_ln(double x);

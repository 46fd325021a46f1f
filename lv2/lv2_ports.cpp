// Port rows and value conversions.
#include "lv2/lv2_ports.h"

namespace {

constexpr uint32_t kKindMask = PARAM_FLAG_BYPASS | PARAM_FLAG_TOGGLE | PARAM_FLAG_INTEGER;

struct RowTable {
  Lv2PortRow rows[PARAM_INPUT_COUNT];
  Lv2OutputRange outputs[PARAM_OUTPUT_COUNT];
};

// Built from the parameter table at load time: the single-precision copies carry the same
// index order, ranges, defaults and kind bits, without the logarithmic bit (an LV2 host sets
// plain values directly, so the mapping curve is only a display hint in the .ttl).
RowTable make_rows() {
  RowTable t{};
  for (uint32_t p = 0; p < PARAM_INPUT_COUNT; ++p) {
    const ParamRange& r = param_input_ranges[p];
    t.rows[p] = {p, static_cast<float>(r.min), static_cast<float>(r.max), static_cast<float>(r.def),
                 r.flags & kKindMask};
  }
  // The same single-precision ranges the description files declare for the outputs.
  for (uint32_t i = 0; i < PARAM_OUTPUT_COUNT; ++i) {
    const ParamRange* r = param_range(lv2_output_params[i]);
    t.outputs[i] = {static_cast<float>(r->min), static_cast<float>(r->max)};
  }
  return t;
}

const RowTable kRows = make_rows();

// Half away from zero. Floats of magnitude 2^23 and above are integers already (and would
// overflow the cast), and a NaN fails both comparisons, so both pass through untouched.
float round_half_away(float x) {
  if (x >= 0.0f && x < 8388608.0f) return static_cast<float>(static_cast<int32_t>(x + 0.5f));
  if (x < 0.0f && x > -8388608.0f) return static_cast<float>(static_cast<int32_t>(x - 0.5f));
  return x;
}

// Below min gives min, above max gives max; a NaN fails both tests and passes unchanged.
float clamp_to_row(const Lv2PortRow& row, float x) {
  if (x < row.min) return row.min;
  if (x > row.max) return row.max;
  return x;
}

}  // namespace

const uint32_t lv2_output_params[PARAM_OUTPUT_COUNT] = {PARAM_OUT_POSITION, PARAM_OUT_LFO_PHASE,
                                                        PARAM_OUT_LFO, PARAM_OUT_ENV};

const Lv2PortRow* const lv2_port_rows = kRows.rows;
const Lv2OutputRange* const lv2_output_ranges = kRows.outputs;

float lv2_port_convert(uint32_t p, float x, float previous) {
  if (x != x) return previous;
  const Lv2PortRow& row = kRows.rows[p];
  if (row.kind & PARAM_FLAG_BYPASS) {
    x = x > 0.0f ? 0.0f : 1.0f;
  } else if (row.kind & PARAM_FLAG_TOGGLE) {
    x = x > 0.0f ? 1.0f : 0.0f;
  } else if (row.kind & PARAM_FLAG_INTEGER) {
    x = round_half_away(x);
  }
  return clamp_to_row(row, x);
}

float lv2_restore_convert(uint32_t p, float x) {
  const Lv2PortRow& row = kRows.rows[p];
  if (row.kind & (PARAM_FLAG_BYPASS | PARAM_FLAG_TOGGLE)) {
    x = x > 0.0f ? 1.0f : 0.0f;
  } else if (row.kind & PARAM_FLAG_INTEGER) {
    x = round_half_away(x);
  }
  return clamp_to_row(row, x);
}

// The constant parameter tables and the conversions between normalised and plain values.
#include "params.h"

#include <array>
#include <cstring>
#include <limits>

namespace {

// Holds the parameter ranges, host descriptions and state keys as constant tables, and maps values
// between the normalised scale and plain units. The conversions fetch a record through param_range
// and branch on its flags: linear records interpolate between min and max, logarithmic ones go
// through param_exp and param_ln. Host ids and state keys resolve to an index by linear search.
// The tables are tied together by position alone, so a row moved in one has to move in the others
// and in ParamIndex.
constexpr double kLn100 = 4.605170185988092;
// The log of max / min for the 1 to 1000 ranges, as kLn100 is for 0.2 to 20. Changing an end of
// such a range means changing its factor too.
constexpr double kLn1000 = 6.907755278982137;
// param_condition tests the toggle bit first, so a toggle snaps at 0.5 and skips the integer
// rounding.
constexpr uint32_t kToggle = PARAM_FLAG_TOGGLE | PARAM_FLAG_INTEGER;

}  // namespace

// index, min, max, default, flags, log factor
const ParamRange param_input_ranges[PARAM_INPUT_COUNT] = {
    {0, 0, 100, 50, 0, 0},
    {1, 0, 100, 100, 0, 0},
    {2, 0, 100, 12.4222007837421, 0, 0},
    {3, 0, 100, 12.6221400720352, 0, 0},
    {4, 0, 100, 32.6749101409938, 0, 0},
    {5, 0, 100, 50, 0, 0},
    {6, 0, 100, 100, 0, 0},
    {7, 0, 1, 0, kToggle, 0},
    {8, 0, 100, 46.6582563814956, 0, 0},
    {9, 0, 100, 71.2919267668632, 0, 0},
    {10, 0, 100, 45.0149668194776, 0, 0},
    {11, 0, 100, 50, 0, 0},
    {12, 0, 100, 100, 0, 0},
    {13, 0, 100, 95.9426643982532, 0, 0},
    {14, 0, 100, 69.4366275208754, 0, 0},
    {15, 0, 100, 55.0607107213899, 0, 0},
    {16, 0, 100, 50, 0, 0},
    {17, 0, 100, 100, 0, 0},
    {18, 0, 1, 0, kToggle, 0},
    {19, 1, 4, 1, 0, 0},
    {20, 0, 100, 100, 0, 0},
    {21, -100, 100, 0, 0, 0},
    {22, -100, 100, 0, 0, 0},
    {23, 0, 1, 0, kToggle, 0},
    {24, 0.2, 20, 2, PARAM_FLAG_LOG, kLn100},
    {25, 1, 24, 8, PARAM_FLAG_INTEGER, 0},
    {26, 0, 360, 0, 0, 0},
    {27, 0, 1, 0, kToggle, 0},
    {28, -100, 100, 100, 0, 0},
    {29, 1, 1000, 100, PARAM_FLAG_LOG, kLn1000},
    {30, 1, 1000, 100, PARAM_FLAG_LOG, kLn1000},
    {31, 0, 1, 0, PARAM_FLAG_BYPASS, 0},
};

// Rows 0 to 3 stand for indices 32 to 35, hence the subtraction in param_range.
const ParamRange param_output_ranges[PARAM_OUTPUT_COUNT] = {
    {32, 0, 100, 50, 0, 0},
    {33, 0, 1, 0, 0, 0},
    {34, -1, 1, 0, 0, 0},
    {35, -1, 1, 0, 0, 0},
};

// A key's position is the index that param_index_from_key returns, so the order must follow
// ParamIndex.
const char* const param_state_keys[PARAM_INPUT_COUNT] = {
    "position",      "mix",           "heel_jaw",       "heel_tongue", "heel_color",
    "heel_sex",      "heel_age",      "mid_on",         "mid_jaw",     "mid_tongue",
    "mid_color",     "mid_sex",       "mid_age",        "toe_jaw",     "toe_tongue",
    "toe_color",     "toe_sex",       "toe_age",        "lfo_on",      "lfo_waveform",
    "lfo_amount",    "lfo_bias",      "lfo_skew",       "lfo_sync",    "lfo_free_rate",
    "lfo_sync_rate", "lfo_sync_phase", "env_on",        "env_amount",  "env_attack",
    "env_release",   "bypass",
};

namespace {
constexpr uint32_t kAuto = PARAM_HOST_CAN_AUTOMATE;
constexpr uint32_t kOut = PARAM_HOST_READ_ONLY;
}  // namespace

// id, title, short title, unit, steps, default normalised, host flags
const ParamInfo param_infos[PARAM_COUNT] = {
    {0x4F77E269, "Position", "Position", "%", 0, 0.5, kAuto},
    {0x3615B43C, "Mix", "Mix", "%", 0, 1.0, kAuto},
    {0x1DF5BB65, "Heel jaw", "Heel jaw", "%", 0, 12.4222007837421 / 100, kAuto},
    {0x648FE23F, "Heel tongue", "Heel tongue", "%", 0, 12.6221400720352 / 100, kAuto},
    {0x65719B88, "Heel color", "Heel color", "%", 0, 32.6749101409938 / 100, kAuto},
    {0x226847EB, "Heel sex", "Heel sex", "%", 0, 0.5, kAuto},
    {0x198D3144, "Heel age", "Heel age", "%", 0, 1.0, kAuto},
    {0x28B8C676, "Mid on", "Mid on", "", 1, 0.0, kAuto},
    {0x496B86C9, "Mid jaw", "Mid jaw", "%", 0, 46.6582563814956 / 100, kAuto},
    {0x750BE1DB, "Mid tongue", "Mid tongue", "%", 0, 71.2919267668632 / 100, kAuto},
    {0x4DEFF4EC, "Mid color", "Mid color", "%", 0, 45.0149668194776 / 100, kAuto},
    {0x4DDE134F, "Mid sex", "Mid sex", "%", 0, 0.5, kAuto},
    {0x4502FCA8, "Mid age", "Mid age", "%", 0, 1.0, kAuto},
    {0x6D8EB2CB, "Toe jaw", "Toe jaw", "%", 0, 95.9426643982532 / 100, kAuto},
    {0x64175759, "Toe tongue", "Toe tongue", "%", 0, 69.4366275208754 / 100, kAuto},
    {0x3C393FEE, "Toe color", "Toe color", "%", 0, 55.0607107213899 / 100, kAuto},
    {0x72013F51, "Toe sex", "Toe sex", "%", 0, 0.5, kAuto},
    {0x692628AA, "Toe age", "Toe age", "%", 0, 1.0, kAuto},
    {0x46924069, "LFO on", "LFO on", "", 1, 0.0, kAuto},
    {0x5CB5D447, "LFO waveform", "LFO waveform", "", 0, 0.0, kAuto},
    {0x546B3B42, "LFO amount", "LFO amount", "%", 0, 1.0, kAuto},
    {0x7638CD03, "LFO bias", "LFO bias", "%", 0, 0.5, kAuto},
    {0x0E2CC9B4, "LFO skew", "LFO skew", "", 0, 0.5, kAuto},
    {0x151AA4E5, "LFO sync", "LFO sync", "", 1, 0.0, kAuto},
    {0x63696A49, "LFO free rate", "LFO free rate", "Hz", 0, 0.5, kAuto},
    {0x6C5D8C9A, "LFO sync rate", "LFO sync rate", "", 23, 0.30434782608695654, kAuto},
    {0x6C296E61, "LFO sync phase", "LFO sync phase", "", 0, 0.0, kAuto},
    {0x106E44F1, "Env on", "Env on", "", 1, 0.0, kAuto},
    {0x0955B7CA, "Env amount", "Env amount", "%", 0, 1.0, kAuto},
    {0x438A2BBA, "Env attack", "Env attack", "ms", 0, 0.6666666666666667, kAuto},
    {0x50BF14F5, "Env release", "Env release", "ms", 0, 0.6666666666666667, kAuto},
    {0x08FC0058, "Bypass", "Bypass", "", 1, 0.0, kAuto | PARAM_HOST_IS_BYPASS},
    {0x7CE7DBA6, "Modulated position", "Mod position", "%", 0, 0.5, kOut},
    {0x6D63D571, "LFO phase", "LFO phase", "", 0, 0.0, kOut},
    {0x1E6DDC04, "LFO output", "LFO out", "", 0, 0.5, kOut},
    {0x501AF97C, "Env output", "Env out", "", 0, 0.5, kOut},
};

const ParamRange* param_range(uint32_t index) {
  if (index < PARAM_INPUT_COUNT) return &param_input_ranges[index];
  if (index < PARAM_COUNT) return &param_output_ranges[index - PARAM_INPUT_COUNT];
  return nullptr;
}

// Each step equals h * 65599 + c modulo 2^32; unsigned wrap-around is part of the hash. "ab" gives
// 97, then 97 * 65599 + 98 = 6363201. An empty symbol gives 0.
uint32_t param_sdbm_id(const char* symbol, size_t length) {
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    // The cast keeps bytes from 0x80 up positive where char is signed, so the hash is the same on
    // every target.
    h = static_cast<uint8_t>(symbol[i]) + (h << 6) + (h << 16) - h;
  }
  return h & 0x7FFFFFFFu;
}

// Searches inputs and outputs alike. On failure *index is left as it was, so callers must check
// the result first.
bool param_index_from_id(uint32_t id, uint32_t* index) {
  for (uint32_t i = 0; i < PARAM_COUNT; ++i) {
    if (param_infos[i].id == id) {
      *index = i;
      return true;
    }
  }
  return false;
}

int32_t param_index_from_key(const char* key, size_t length) {
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    const char* k = param_state_keys[i];
    // Comparing lengths first keeps memcmp inside both strings and stops a prefix from matching:
    // "lfo_sync" is not taken for "lfo_sync_rate".
    if (std::strlen(k) == length && std::memcmp(k, key, length) == 0) return static_cast<int32_t>(i);
  }
  return -1;
}

// Linear values are not clamped here: 1.2 on a 0 to 100 range gives 120. Clamping is left to
// param_condition.
double param_to_plain(uint32_t index, double normalized) {
  const ParamRange* r = param_range(index);
  if (!r) return 0;
  if (r->flags & PARAM_FLAG_LOG) {
    // The ends of the range are exact: min * exp(ln(max / min)) would miss max by an ulp.
    if (normalized >= 1.0) return r->max;
    return r->min * param_exp(normalized * r->log_factor);
  }
  return r->min + (r->max - r->min) * normalized;
}

// Sync rate 8 gives (8 - 1) / 23 = 0.3043, and a free rate of 2 Hz gives ln 10 / ln 100 = 0.5, the
// defaults in param_infos. A logarithmic parameter needs plain > 0: zero gives minus infinity, a
// negative value NaN.
double param_to_normalized(uint32_t index, double plain) {
  const ParamRange* r = param_range(index);
  if (!r) return 0;
  if (r->flags & PARAM_FLAG_LOG) return param_ln(plain / r->min) / r->log_factor;
  return (plain - r->min) / (r->max - r->min);
}

double param_condition(uint32_t index, double p) {
  const ParamRange* r = param_range(index);
  if (!r) return p;
  if (r->flags & (PARAM_FLAG_TOGGLE | PARAM_FLAG_BYPASS)) {
    // NaN fails this comparison, so a toggle or bypass turns it into 0; for the other kinds it
    // falls through every test and is returned.
    p = p >= 0.5 ? 1.0 : 0.0;
  } else if (r->flags & PARAM_FLAG_INTEGER) {
    // Round half away from zero. The cast is only safe inside int64's range, and the clamp
    // below decides anything larger, so huge values skip the rounding.
    if (p > -1e15 && p < 1e15) p = static_cast<double>(static_cast<int64_t>(p >= 0 ? p + 0.5 : p - 0.5));
  }
  // Clamping comes after rounding, so a sync rate of 24.6 becomes 25 and then 24.
  if (p < r->min) return r->min;
  if (p > r->max) return r->max;
  return p;
}

// exp: x = k ln2 + r with |r| <= ln2 / 2, ln2 split in two so that k ln2 is exact; then
// e^r from its Taylor series, which at |r| <= 0.347 is below half an ulp after 14 terms.
double param_exp(double x) {
  // NaN would pass both range checks below and reach the integer cast, which is undefined for it.
  if (x != x) return x;
  if (x > 709.78) return std::numeric_limits<double>::infinity();
  // Below this the result is less than half the smallest subnormal and rounds to 0. The two limits
  // also keep k within -1075 to 1024, which pow2 relies on.
  if (x < -745.2) return 0.0;
  constexpr double kLn2Hi = 6.93147180369123816490e-01;  // top 32 bits of ln 2
  constexpr double kLn2Lo = 1.90821492927058770002e-10;  // the rest
  constexpr double kInvLn2 = 1.44269504088896338700e+00;
  const double kd = x * kInvLn2;
  // Adding or subtracting a half before truncation picks the nearest k, which keeps r small. For x
  // = 1, kd is 1.4427, k is 1 and r is about 0.3069.
  const int64_t k = static_cast<int64_t>(kd < 0 ? kd - 0.5 : kd + 0.5);
  const double r = (x - static_cast<double>(k) * kLn2Hi) - static_cast<double>(k) * kLn2Lo;
  // Horner over the coefficients 1/n!, highest degree first.
  constexpr int kTerms = 17;
  // Built at compile time. Factorials up to 16! are exact in a double, so each coefficient carries
  // only the rounding of its one division.
  constexpr auto kInvFactorial = [] {
    std::array<double, kTerms> c{};
    double f = 1.0;
    for (int n = 0; n < kTerms; ++n) {
      if (n > 0) f *= n;
      c[n] = 1.0 / f;
    }
    return c;
  }();
  double sum = kInvFactorial[kTerms - 1];
  for (int n = kTerms - 2; n >= 0; --n) sum = sum * r + kInvFactorial[n];
  // Scale by 2^k in two steps so that neither factor leaves the normal range.
  const int64_t k1 = k / 2, k2 = k - k1;
  // Writes the biased exponent directly, so e must lie in -1022 to 1023. At k = 1024 a single
  // factor would be infinity; the halves are 512 each.
  auto pow2 = [](int64_t e) {
    uint64_t bits = static_cast<uint64_t>(e + 1023) << 52;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  };
  // The order matters: the first product stays in the normal range, so a subnormal result is
  // rounded only once, in the last multiplication.
  return sum * pow2(k1) * pow2(k2);
}

// ln: x = 2^k m with m in [sqrt(1/2), sqrt(2)), then ln m = 2 atanh(s), s = (m - 1) / (m + 1),
// |s| <= 0.172, from the odd series; ln 2 is again split so that k ln2 adds exactly.
double param_ln(double x) {
  if (x != x) return x;
  if (x < 0) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0) return -std::numeric_limits<double>::infinity();
  // Only infinity is above the largest double; its exponent bits would otherwise be read as an
  // ordinary power of two.
  if (x > 1.7976931348623157e308) return x;
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  int64_t k = 0;
  // The sign bit is known to be clear here, so the shift leaves just the exponent field. Zero
  // there means no implicit leading 1, which the mantissa extraction below assumes; k = -54 undoes
  // the scaling.
  if ((bits >> 52) == 0) {  // subnormal: normalise first
    x *= 18014398509481984.0;  // 2^54
    std::memcpy(&bits, &x, sizeof bits);
    k = -54;
  }
  k += static_cast<int64_t>(bits >> 52) - 1023;
  // Replaces the exponent with that of 1.0, leaving m in [1, 2).
  bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
  double m;
  std::memcpy(&m, &bits, sizeof m);
  // Halving the upper part centres m on 1 and keeps s small. For x = 100, m = 1.5625 and k = 6
  // become 0.78125 and 7, and s is about -0.123.
  if (m > 1.4142135623730951) {
    m *= 0.5;
    ++k;
  }
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  double term = s, sum = 0.0;
  // Sums 21 odd terms; s2 is below 0.03, so each power shrinks at least thirtyfold and the tail is
  // far below double precision.
  for (int n = 1; n <= 41; n += 2) {
    sum += term / n;
    term *= s2;
  }
  constexpr double kLn2Hi = 6.93147180369123816490e-01;
  constexpr double kLn2Lo = 1.90821492927058770002e-10;
  const double kd = static_cast<double>(k);
  // The small parts are added together before the large one, so their low bits survive. x = 1
  // gives exactly 0, as both s and k are 0.
  return (kd * kLn2Hi + (2.0 * sum + kd * kLn2Lo));
}

// The LFO that moves the pedal: free-running or locked to the host tempo, with a phase
// offset, re-phasing to the song position, a skewed cycle and one continuous shape control
// that sweeps sine, triangle, square and a random sample-and-hold.
#pragma once

#include <cstdint>

#include "engine.h"
#include "fast_math.h"

// Cycles per quarter note of sync rates 1..24: dotted, straight and triplet of each note
// value from a whole note down to a 1/128 note.
inline constexpr float LFO_TEMPO_FACTORS[24] = {
    1.0f / 6, 1.0f / 4,  3.0f / 8, 1.0f / 3,  1.0f / 2, 3.0f / 4,  2.0f / 3,  1.0f,
    3.0f / 2, 4.0f / 3,  2.0f,     3.0f,      8.0f / 3, 4.0f,      6.0f,      16.0f / 3,
    8.0f,     12.0f,     32.0f / 3, 16.0f,    24.0f,    64.0f / 3, 32.0f,     48.0f,
};

// An increment this small counts as a stopped LFO.
inline constexpr float LFO_MIN_INC = 5.99999979e-08f;

// At the start of a block: a new frequency reaches the phase increment. [audio thread]
inline void lfo_retarget(Engine* e) {
  if (!(e->lfo_freq == e->lfo_freq_prev)) {
    e->inc_target = e->period * e->lfo_freq;
    e->lfo_freq_prev = e->lfo_freq;
  }
}

// fast_frac(y) for the next LFO phase, y = phase + increment, with a far shorter dependency
// chain. For y in [-1, 2) fast_frac's truncation is -0, +0 or 1 (and -1 at y = -1), so it gives
// y + 1, y + 0 or y - 1 (+0 at y = -1 and at y = -0): one comparison and one add. Any other y,
// NaN included, takes fast_frac itself.
inline float lfo_wrap_phase(float y) {
  if (!(y >= -1.0f && y < 2.0f)) return fast_frac(y);
  const float step = y < 0.0f ? 1.0f : (y >= 1.0f ? -1.0f : 0.0f);
  return y + step;
}

// The fractional part of a non-negative double. Values of 2^53 and more are whole numbers,
// and converting anything at or above 2^64 to an integer would be undefined, so those give 0.
inline double lfo_frac64(double x) {
  if (!(x < 9007199254740992.0)) return 0.0;
  return x - static_cast<double>(static_cast<uint64_t>(x));
}

// At the start of a block with a pending song position: re-phases a synchronised LFO so that
// it stands where the music is. The pending position is consumed either way. [audio thread]
inline void lfo_resync(Engine* e) {
  if (e->lfo_sync && e->sync_position >= 0.0) {
    const double x = e->sync_position * static_cast<double>(LFO_TEMPO_FACTORS[e->lfo_sync_index]);
    const float h = static_cast<float>(lfo_frac64(x) * 0.5);
    float s = 0.5f;
    s = s < e->inc ? e->inc : s;
    s = s > 1.0f - e->inc ? 1.0f - e->inc : s;
    if (s <= LFO_MIN_INC || s >= 1.0f) {
      e->lfo_phase = h;
    } else {
      float ph = s > h ? fast_rcp(s) * h : fast_rcp(1.0f - s) * (h - s);
      ph = ph < 0.0f ? 0.0f : ph;
      ph = ph > 0.99999994f ? 0.99999994f : ph;
      e->lfo_phase = ph;
    }
  }
  e->sync_position = -1.0;
}

// The triangle of the shapes below w = 2 at warped phase q: -1 at 0, +1 at 0.5.
inline float lfo_triangle(float q) { return fast_abs(q - 0.5f) * -4.0f + 1.0f; }

// Those shapes from the triangle t and c, the same curve bent into a sine.
inline float lfo_sine_triangle(float t, float c, float w) { return (t - c) * (w - 1.0f) + c; }

// The shape at warped phase q for shape control w (1 sine .. 4 random hold).
inline float lfo_shape_value(float q, float w, float hold) {
  if (w < 2.0f) {
    const float t = lfo_triangle(q);
    return lfo_sine_triangle(t, fast_sin_turns(t * 0.25f), w);
  }
  if (w < 2.99900007f) {
    const float a = fast_rcp(3.0f - w) * 4.0f;  // slopes steepen toward a square
    const float r = a * q - 1.0f;
    float v = q < 0.5f ? r : a * 0.5f - r;
    v = v < -1.0f ? -1.0f : v;
    v = v > 1.0f ? 1.0f : v;
    return v;
  }
  const float sq = q < 0.5f ? 1.0f : (q == 0.5f ? 0.0f : -1.0f);
  const float t = w - 3.0f > 0.0f ? w - 3.0f : 0.0f;
  return (hold - sq) * t + sq;
}

struct lfo_out {
  float phase;  // reported phase, turns (output 33)
  float value;  // scaled contribution to the position (output 34)
};

// One LFO sample. The phase, the skew and the random draws keep running while the LFO is
// off; only its contribution is then 0. [audio thread; realtime-safe]
inline lfo_out lfo_tick(Engine* e) {
  e->inc = (e->inc - e->inc_target) * e->inc_coeffs.m_a1_up + e->inc_target;
  const float d = fast_abs(e->inc) < LFO_MIN_INC ? 0.0f : e->inc;
  e->lfo_phase = fast_frac(e->lfo_phase + d);
  const float p = e->lfo_sync ? fast_frac(e->lfo_phase + e->lfo_sync_offset) : e->lfo_phase;
  // A new random value each time the reported phase passes a whole turn.
  if (!(fast_floor(p) == fast_floor(p - d))) e->lfo_hold = rand_float(&e->rand_state);
  // Skew: the first s of the cycle maps onto [0, 0.5), the rest onto [0.5, 1).
  const float s = e->lfo_skew;
  const float q = s > p ? fast_rcp(s + s) * p : ((p + 1.0f) - (s + s)) * fast_rcp(2.0f - (s + s));
  const float v = lfo_shape_value(q, e->lfo_shape, e->lfo_hold);
  return {p, (v + e->lfo_bias) * (e->lfo_on * e->lfo_depth)};
}

// The one-pole smoothing filter the whole engine is built from: parameter de-zippering,
// the envelope detector, the formant filters' glides. One step is y = (y_z1 - x) * m + x.
#pragma once

#include <cstdint>

#include "fast_math.h"

// Coefficients of one smoothing filter.
struct one_pole_coeffs {
  float fs_2pi;         // sample rate / 2 pi
  float m_a1_up;        // pole while the input is at or above the output
  float m_a1_down;      // pole while the input is below the output
  float sticky_sq;      // sticky threshold squared
  float cutoff_up;      // Hz, for m_a1_up
  float cutoff_down;    // Hz, for m_a1_down
  float sticky_thresh;  // sticky threshold
  uint32_t changed;     // stale derived values: ONE_POLE_CHANGED_* bits
};

enum : uint32_t {
  ONE_POLE_CHANGED_UP = 1,
  ONE_POLE_CHANGED_DOWN = 2,
  ONE_POLE_CHANGED_STICKY = 4,
  ONE_POLE_CHANGED_ALL = 7,
};

// Cutoffs of 3.18309712 Hz and 31.8309746 Hz are time constants of 50 ms and 5 ms.
inline constexpr float ONE_POLE_CUTOFF_50MS = 3.18309712f;
inline constexpr float ONE_POLE_CUTOFF_5MS = 31.8309746f;
inline constexpr float ONE_POLE_FS_TO_FS_2PI = 0.159154937f;

// The pole for cutoff c Hz: 0 above 159154944 Hz (+inf included), else 1 / (1 + 2 pi c / fs).
inline float one_pole_pole(float fs_2pi, float cutoff) {
  if (cutoff > 159154944.0f) return 0.0f;
  return fs_2pi * fast_rcp(cutoff + fs_2pi);
}

// Sets initial coefficients: both cutoffs, a sticky threshold, everything stale.
inline void one_pole_init(one_pole_coeffs* c, float cutoff, float sticky_thresh) {
  c->cutoff_up = cutoff;
  c->cutoff_down = cutoff;
  c->sticky_thresh = sticky_thresh;
  c->changed = ONE_POLE_CHANGED_ALL;
}

// Recomputes what the changed bits mark stale, then clears them.
inline void one_pole_refresh(one_pole_coeffs* c) {
  if (c->changed & ONE_POLE_CHANGED_UP) c->m_a1_up = one_pole_pole(c->fs_2pi, c->cutoff_up);
  if (c->changed & ONE_POLE_CHANGED_DOWN) c->m_a1_down = one_pole_pole(c->fs_2pi, c->cutoff_down);
  if (c->changed & ONE_POLE_CHANGED_STICKY) c->sticky_sq = c->sticky_thresh * c->sticky_thresh;
  c->changed = 0;
}

// Refreshes only when something is stale (the block-start check).
inline void one_pole_refresh_if_changed(one_pole_coeffs* c) {
  if (c->changed != 0) one_pole_refresh(c);
}

// One step toward x with pole m.
inline float one_pole_step(float y_z1, float x, float m) { return (y_z1 - x) * m + x; }

// Relative sticking: snap to x once (y - x)^2 <= (x * sticky_sq) * x. NaN never snaps.
inline float one_pole_stick_relative(float y, float x, float sticky_sq) {
  const float d = y - x;
  return d * d <= (x * sticky_sq) * x ? x : y;
}

// Absolute sticking: snap to x once (y - x)^2 <= sticky_sq.
inline float one_pole_stick_absolute(float y, float x, float sticky_sq) {
  const float d = y - x;
  return d * d <= sticky_sq ? x : y;
}

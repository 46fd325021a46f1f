// The envelope follower: a peak detector on the rectified dry input (one asymmetric one-pole
// with separate attack and release) whose scaled output pushes the pedal, as an auto-wah.
#pragma once

#include "engine.h"
#include "fast_math.h"
#include "smoothing.h"

// At the start of a block: a new attack or release takes effect. [audio thread]
inline void env_refresh(Engine* e) { one_pole_refresh_if_changed(&e->env_coeffs); }

// One sample; returns the contribution to the position (output 35). The detector runs while
// the follower is off; only its contribution is then 0. [audio thread; realtime-safe]
inline float env_tick(Engine* e, float x) {
  const float a = fast_abs(x);
  const float m = a < e->env_level ? e->env_coeffs.m_a1_down : e->env_coeffs.m_a1_up;
  e->env_level = (e->env_level - a) * m + a;
  return e->env_level * (e->env_on * e->env_depth);
}

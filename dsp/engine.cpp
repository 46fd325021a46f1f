// The engine's preparation (init, sample rate, reset), its parameter entry, the transport
// step and block processing. The per-sample pieces live in envelope.h, lfo.h and formant.h so
// that they inline into the sample loop below.
#include "engine.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "block_passes.h"
#include "envelope.h"
#include "formant.h"
#include "lfo.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Attack and release times (ms) become the detector's cutoffs; +inf for (near) zero times.
float env_time_to_cutoff(float ms) {
  const float tau = ms * 0.001f;
  return tau < 1e-9f ? kInf : fast_rcp(tau) * ONE_POLE_FS_TO_FS_2PI;
}

void env_set_cutoff(float* cutoff, uint32_t* changed, uint32_t bit, float c) {
  if (!(c == *cutoff)) {
    *cutoff = c;
    *changed |= bit;
  }
}

float toggle(float plain) { return plain >= 0.5f ? 1.0f : 0.0f; }

// The skew and the reciprocals of its rise and fall that the block passes take once per chunk
// rather than compute on their path.
void set_lfo_skew(Engine* e, float s) {
  e->lfo_skew = s;
  e->lfo_rise_k = fast_rcp(s + s);
  e->lfo_fall_k = fast_rcp(2.0f - (s + s));
}

// Sync rate 1..24 to a table index. Conditioned values always land inside; the guard keeps
// a NaN or wild value from a careless caller off the end of the table.
int32_t sync_rate_to_index(float plain) {
  if (!(plain >= 1.0f)) return 0;
  if (!(plain < 24.0f)) return 23;
  return static_cast<int32_t>(plain) - 1;
}

}  // namespace

void engine_init(Engine* e) {
  std::memset(e, 0, sizeof *e);
  one_pole_init(&e->env_coeffs, kInf, 0.0f);
  one_pole_init(&e->inc_coeffs, kInf, 0.0f);
  e->lfo_freq = 1.0f;
  set_lfo_skew(e, 0.0f);
  for (svf_coeffs& b : e->bands) {
    one_pole_init(&b.smooth, ONE_POLE_CUTOFF_5MS, 0.001f);
    b.cutoff = 1000.0f;
    b.q = 0.5f;
    b.prewarp_k = 1.0f;
    b.prewarp_freq = 1000.0f;
  }
  one_pole_init(&e->mix_coeffs, ONE_POLE_CUTOFF_50MS, 0.0f);
  e->mix_target = 1.0f;
  one_pole_init(&e->bypass_coeffs, ONE_POLE_CUTOFF_50MS, 0.0f);
  e->bypass_target = 1.0f;
  e->lfo_sync = 0;
  e->lfo_free_rate = 2.0f;
  e->lfo_sync_index = 8;
  e->rolling = 0;
  e->tempo = 120.0f;
  e->speed = 1.0f;
  e->rate_factor = 1.0f;
  e->sync_position = -1.0;
  e->rand_state = RAND_SEED;
  e->sample_rate = 0.0f;
  e->targets_p = std::numeric_limits<float>::quiet_NaN();
  e->simd_path = engine_simd_path_supported(ENGINE_SIMD_AVX2) ? ENGINE_SIMD_AVX2 : ENGINE_SIMD_SSE2;
}

bool engine_simd_path_supported(uint8_t path) {
  return path == ENGINE_SIMD_SSE2 || (path == ENGINE_SIMD_AVX2 && cpu_has_avx2());
}

void engine_set_defaults(Engine* e) {
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    engine_set_parameter(e, i, static_cast<float>(param_input_ranges[i].def));
  }
}

void engine_set_sample_rate(Engine* e, float fs) {
  e->sample_rate = fs;
  const float fs_2pi = fs * ONE_POLE_FS_TO_FS_2PI;
  // Poles depend on the rate: mark them stale so the next refresh recomputes them even when
  // an earlier activation already refreshed them at another rate.
  for (one_pole_coeffs* c : {&e->env_coeffs, &e->inc_coeffs, &e->mix_coeffs, &e->bypass_coeffs}) {
    c->fs_2pi = fs_2pi;
    c->changed = ONE_POLE_CHANGED_ALL;
  }
  e->period = 1.0f / fs;
  for (svf_coeffs& b : e->bands) svf_set_sample_rate(&b, fs);
}

void engine_reset(Engine* e) {
  e->env_coeffs.changed = ONE_POLE_CHANGED_ALL;
  one_pole_refresh(&e->env_coeffs);
  e->env_level = 0.0f;

  one_pole_refresh_if_changed(&e->inc_coeffs);
  e->inc_target = e->period * e->lfo_freq;
  e->lfo_freq_prev = e->lfo_freq;
  e->inc = e->inc_target;

  e->lfo_phase = 0.0f;
  e->lfo_hold = rand_float(&e->rand_state);

  // The tunings jump to their targets: targets a careless caller left non-finite give way to
  // the initial tuning, retuned from the first sample.
  for (int i = 0; i < 3; ++i) {
    svf_coeffs* b = &e->bands[i];
    if (!fast_is_finite(b->cutoff) || !fast_is_finite(b->q)) {
      b->cutoff = 1000.0f;
      b->q = 0.5f;
      e->targets_p = std::numeric_limits<float>::quiet_NaN();
    }
    svf_reset(b, &e->band_states[i]);
  }
  e->bands_settled = 0;

  one_pole_refresh_if_changed(&e->mix_coeffs);
  one_pole_refresh_if_changed(&e->bypass_coeffs);
  e->mix_smoothed = e->mix_target;
  e->bypass_smoothed = e->bypass_target;

  e->rolling = 0;
  e->tempo = 120.0f;
  e->speed = 1.0f;
  e->rate_factor = 1.0f;
  e->sync_position = -1.0;

  e->out_position = e->values[PARAM_POSITION];
  e->out_lfo_phase = e->out_lfo = e->out_env = 0.0f;
}

void engine_update_lfo_freq(Engine* e) {
  const float f = e->lfo_sync
                      ? ((LFO_TEMPO_FACTORS[e->lfo_sync_index] * 0.0166666675f) * e->rate_factor) * e->tempo
                      : e->lfo_free_rate;
  // A huge speed times a fast rate overflows; an infinite increment would turn the phase NaN.
  if (fast_is_finite(f)) e->lfo_freq = f;
}

void engine_set_parameter(Engine* e, uint32_t index, float plain) {
  if (index >= PARAM_INPUT_COUNT) return;
  e->values[index] = plain;
  const float fraction = plain * 0.01f;
  // The band targets follow from the vocal settings: a change makes them stale.
  if (index >= PARAM_HEEL_JAW && index <= PARAM_TOE_AGE) e->targets_p = std::numeric_limits<float>::quiet_NaN();
  // The three vocal settings: five controls each, in the same order.
  if (index >= PARAM_HEEL_JAW && index <= PARAM_HEEL_AGE) {
    e->heel[index - PARAM_HEEL_JAW] = fraction;
    return;
  }
  if (index >= PARAM_MID_JAW && index <= PARAM_MID_AGE) {
    e->mid[index - PARAM_MID_JAW] = fraction;
    return;
  }
  if (index >= PARAM_TOE_JAW && index <= PARAM_TOE_AGE) {
    e->toe[index - PARAM_TOE_JAW] = fraction;
    return;
  }
  switch (index) {
    case PARAM_POSITION: e->position = fraction; break;
    case PARAM_MIX: e->mix_target = fraction; break;
    case PARAM_MID_ON: e->mid_on = plain >= 0.5f ? 1 : 0; break;
    case PARAM_LFO_ON: e->lfo_on = toggle(plain); break;
    case PARAM_LFO_WAVEFORM: e->lfo_shape = plain; break;
    case PARAM_LFO_AMOUNT: e->lfo_depth = plain * 0.005f; break;
    case PARAM_LFO_BIAS: e->lfo_bias = fraction; break;
    case PARAM_LFO_SKEW: {
      float s = plain * 0.005f + 0.5f;
      s = s < 0.001f ? 0.001f : s;
      set_lfo_skew(e, s > 0.999f ? 0.999f : s);
      break;
    }
    case PARAM_LFO_SYNC:
      e->lfo_sync = plain >= 0.5f ? 1 : 0;
      engine_update_lfo_freq(e);
      break;
    case PARAM_LFO_FREE_RATE:
      e->lfo_free_rate = plain;
      engine_update_lfo_freq(e);
      break;
    case PARAM_LFO_SYNC_RATE:
      e->lfo_sync_index = sync_rate_to_index(plain);
      engine_update_lfo_freq(e);
      break;
    case PARAM_LFO_SYNC_PHASE: e->lfo_sync_offset = fast_frac(plain * 0.00277777785f); break;
    case PARAM_ENV_ON: e->env_on = toggle(plain); break;
    case PARAM_ENV_AMOUNT: e->env_depth = plain * 0.5f; break;
    case PARAM_ENV_ATTACK:
      env_set_cutoff(&e->env_coeffs.cutoff_up, &e->env_coeffs.changed, ONE_POLE_CHANGED_UP,
                     env_time_to_cutoff(plain));
      break;
    case PARAM_ENV_RELEASE:
      env_set_cutoff(&e->env_coeffs.cutoff_down, &e->env_coeffs.changed, ONE_POLE_CHANGED_DOWN,
                     env_time_to_cutoff(plain));
      break;
    case PARAM_BYPASS: e->bypass_target = plain >= 0.5f ? 0.0f : 1.0f; break;
    default: break;
  }
}

void engine_apply_transport(Engine* e, const TransportInfo* t) {
  const uint32_t v = t->valid;
  // A speed that is not finite, or a tempo that is not finite and positive, is ignored: the
  // last sane one stays.
  if ((v & TRANSPORT_SPEED) && fast_is_finite(t->speed)) {
    e->speed = t->speed;
    if (!(v & TRANSPORT_ROLLING)) e->rolling = t->speed != 0.0f;
  }
  if (v & TRANSPORT_ROLLING) e->rolling = t->rolling;
  if ((v & TRANSPORT_TEMPO) && t->tempo > 0.0f && fast_is_finite(t->tempo)) e->tempo = t->tempo;
  // A host reporting speed 0 while rolling freezes a synchronised LFO; a stopped host that
  // reports no speed leaves it running at the tempo.
  e->rate_factor = e->speed != 0.0f ? e->speed : (e->rolling ? 0.0f : 1.0f);
  engine_update_lfo_freq(e);
  if (!e->rolling) return;

  constexpr uint32_t kBeat = TRANSPORT_BEAT | TRANSPORT_DENOMINATOR;
  constexpr uint32_t kBar = TRANSPORT_NUMERATOR | TRANSPORT_DENOMINATOR | TRANSPORT_BAR | TRANSPORT_BAR_BEAT;
  if (v & TRANSPORT_POSITION) {
    e->sync_position = t->position;
  } else if ((v & kBeat) == kBeat) {
    e->sync_position = (4.0 / static_cast<double>(t->denominator)) * t->beat;
  } else if ((v & kBar) == kBar) {
    const float beats = static_cast<float>(t->bar) * t->numerator + t->bar_beat;
    e->sync_position = (4.0 / static_cast<double>(t->denominator)) * static_cast<double>(beats);
  }
}

namespace {

// The reference path: the bands one after another and one LFO sample at a time, through the
// scalar functions of formant.h and lfo.h.
struct ScalarPath {
  void load(const Engine*) {}
  void store(Engine*) {}
  void retune(Engine* e, float p) { vocal_targets(e, p); }
  bool update(Engine* e) { return formant_update(e); }
  float step(Engine* e, float x) { return formant_step(e, x); }
  void lfo(Engine* e, lfo_out* out, uint32_t count) {
    for (uint32_t j = 0; j < count; ++j) out[j] = lfo_tick(e);
  }
};

// The sample loop, on a local copy of the engine so that the compiler can keep its fields in
// registers: the output buffer is a float pointer and could otherwise alias any field. The
// LFO runs four samples ahead of the rest; it shares no state with the envelope, the filter
// or the mix, so the order of their steps does not matter.
template <typename Path>
void process_samples(Engine* e, const float* in, float* out, uint32_t n) {
  Path path;
  path.load(e);
  for (uint32_t group = 0; group < n; group += 4) {
    const uint32_t count = n - group < 4 ? n - group : 4;
    lfo_out lfos[4];
    path.lfo(e, lfos, count);
    for (uint32_t j = 0; j < count; ++j) {
      const uint32_t i = group + j;
      const lfo_out lfo = lfos[j];
      // A non-finite or absurd sample is silence to the envelope, the filters and the output.
      const float x = fast_sample_or_silence(in[i]);
      const float env = env_tick(e, x);
      float p = (e->position + env) + lfo.value;
      p = p >= 0.0f ? p : 0.0f;  // also takes a NaN from a careless caller to the heel
      p = p > 1.0f ? 1.0f : p;
      // The targets are a pure function of p and the settings, which only change between
      // blocks: a pedal that stands still costs no retuning.
      if (!(p == e->targets_p)) {
        path.retune(e, p);
        e->targets_p = p;
        e->bands_settled = 0;
      }
      e->out_position = p * 100.0f;
      if (!e->bands_settled) e->bands_settled = path.update(e);
      const float y = path.step(e, x);
      e->mix_smoothed = (e->mix_smoothed - e->mix_target) * e->mix_coeffs.m_a1_up + e->mix_target;
      const float w = (y - x) * e->mix_smoothed + x;
      e->bypass_smoothed = (e->bypass_smoothed - e->bypass_target) * e->bypass_coeffs.m_a1_up + e->bypass_target;
      out[i] = (w - x) * e->bypass_smoothed + x;
      e->out_lfo_phase = lfo.phase;
      e->out_lfo = lfo.value;
      e->out_env = env;
    }
  }
  path.store(e);
}

// Everything a block does before its first sample.
void block_start(Engine* e) {
  if (e->sync_position >= 0.0) lfo_resync(e);
  env_refresh(e);
  one_pole_refresh_if_changed(&e->inc_coeffs);
  lfo_retarget(e);
  one_pole_refresh_if_changed(&e->mix_coeffs);
  one_pole_refresh_if_changed(&e->bypass_coeffs);
}

template <typename Path>
void process_block(Engine* e, const float* in, float* out, uint32_t n) {
  block_start(e);
  if (n == 0) return;
  Engine local = *e;
  process_samples<Path>(&local, in, out, n);
  // Everything before values; those and the sample rate are the block's inputs only.
  std::memcpy(static_cast<void*>(e), &local, offsetof(Engine, values));
}

}  // namespace

void engine_process_reference(Engine* e, const float* in, float* out, uint32_t n) {
  process_block<ScalarPath>(e, in, out, n);
}

// The passes copy what they advance into locals themselves, so they run on the engine record
// without the reference's copy, writing only the fields they advance.
void engine_process(Engine* e, const float* in, float* out, uint32_t n) {
  block_start(e);
  if (n == 0) return;
  if (e->simd_path == ENGINE_SIMD_AVX2) {
    block_passes_run_avx2(e, in, out, n);
  } else {
    block_passes_run_sse2(e, in, out, n);
  }
}

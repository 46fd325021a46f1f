// The passes of block_passes.h, in their order, included by one source file per instruction
// set inside its anonymous namespace, after the headers below: block_passes_sse2.cpp (the
// baseline every x86-64 processor runs) and block_passes_avx2.cpp (compiled for AVX2, chosen at
// run time). Each file defines the passes with their own wide forms (declared here) after
// this one and block_schedule_impl.h, which strings the passes together into a block. Each
// pass copies the state it advances into locals and writes it back after its loop, so that
// the compiler keeps it in registers.
//
// (No include guard: meant to be included once per instruction set, after that file's
// lane_select (simd_select, or one instruction where the instruction set has it) and its
// BAND_STRIDE (floats per sample in the per-band arrays: 4, one vector per sample, or 3, the
// three bands packed so that the coefficient pass wastes no lane).)


// Samples per chunk: the per-sample arrays of one chunk take about 6 KiB of stack, and a
// block keeps three chunks.
constexpr uint32_t CHUNK = 32;
static_assert(CHUNK <= 32, "a settled loop keeps one bit per sample of its chunk");
constexpr uint32_t BAND_ROOM = 4 * CHUNK + 8;

// The per-sample values handed from pass to pass. Arrays of floats are padded to a multiple
// of eight samples with copies of the last one, for the passes that run several at a time.
struct Chunk {
  uint32_t n;                    // samples in this chunk, 1..CHUNK
  bool ahead;                    // its inputs and pass 1 ran already, beside the chunk before
  uint32_t coefficients_done;    // pass 5's second-half steps already taken beside its glides
  alignas(16) float x[CHUNK];    // input sample, silence for a non-finite or absurd one
  alignas(16) float a[CHUNK];    // its magnitude
  alignas(16) float env[CHUNK];  // envelope contribution
  alignas(16) float phase[CHUNK];  // LFO phase after the step
  alignas(16) float d[CHUNK];      // phase increment of the step (outside the simple range)
  alignas(16) float p[CHUNK];      // modulated pedal position
  __m128 cutoff[CHUNK], q[CHUNK];  // band targets
  __m128 bp[CHUNK];                // the three bands' outputs of the filter step
  // Per sample and band, BAND_STRIDE floats per sample (see band_load): the smoothed cutoff,
  // prewarp and Q after the glide, and the coefficients of the filter step. Room for the
  // widest stride and for a pass's last step reading past the end.
  alignas(32) float cs[BAND_ROOM], ps[BAND_ROOM], qs[BAND_ROOM];
  alignas(32) float kf[BAND_ROOM], kbl[BAND_ROOM], hp_hb[BAND_ROOM], hp_x[BAND_ROOM];
};

// The three bands of sample i in lanes 0..2 (lane 3 is whatever follows: the next sample's
// band 0 with a stride of 3, and thrown away like every lane 3).
inline __m128 band_load(const float* a, uint32_t i) { return _mm_loadu_ps(a + BAND_STRIDE * i); }
inline void band_store(float* a, uint32_t i, __m128 v) { _mm_storeu_ps(a + BAND_STRIDE * i, v); }

void pad_to_eight(float* a, uint32_t n) {
  for (uint32_t i = n; i % 8; ++i) a[i] = a[n - 1];
}

// Before pass 1: fast_sample_or_silence and fast_abs of every input sample, several at a time
// with the same integer operations. Defined by each instruction set's file.
void pass_inputs(const float* in, Chunk* c);

// The samples from..c->n - 1 of pass_inputs one at a time.
inline void input_sample(const float* in, Chunk* c, uint32_t i) {
  c->x[i] = fast_sample_or_silence(in[i]);
  c->a[i] = fast_abs(c->x[i]);
}

void inputs_from(const float* in, Chunk* c, uint32_t from) {
  for (uint32_t i = from; i < c->n; ++i) input_sample(in, c, i);
}

// Pass 1: env_tick and the serial half of lfo_tick for every sample.
struct env_phase_state {
  float level, up, down, gain;      // envelope detector, its coefficients and its gain
  float inc, inc_target, inc_m;     // LFO phase increment and its smoother
  float phase;                      // LFO phase
  float d;                          // the step of every sample, in the simple range
};

// The LFO's usual range, checked once per block: a phase in [+0, 1), a smoother with pole 0
// on a finite increment, and a target in [+0, 1). The smoother then gives the target itself
// at every sample ((inc - target) * 0 is a zero, and a target that is not -0 absorbs it), so
// the step is one constant d in [0, 1), and phase + d lies in [+0, 2), where fast_frac only
// subtracts 1 from 1 up: the phase stays in the range, sample after sample. A synchronised
// phase offset must lie in [+0, 1] for pass 2's wrap test (lfo_wrap_lanes).
bool phase_in_simple_range(const Engine* e) {
  constexpr uint32_t kOne = 0x3F800000u;
  return e->inc_coeffs.m_a1_up == 0.0f && fast_is_finite(e->inc) && fast_bits(e->inc_target) < kOne &&
         fast_bits(e->lfo_phase) < kOne && (!e->lfo_sync || fast_bits(e->lfo_sync_offset) <= kOne);
}

env_phase_state env_phase_load(const Engine* e) {
  const float t = e->inc_target;
  return {e->env_level, e->env_coeffs.m_a1_up, e->env_coeffs.m_a1_down, e->env_on * e->env_depth,
          e->inc, t, e->inc_coeffs.m_a1_up, e->lfo_phase, fast_abs(t) < LFO_MIN_INC ? 0.0f : t};
}

// The step of every sample in the simple range, which pass 2 takes from here, not from c->d.
float simple_phase_step(const Engine* e) {
  const float t = e->inc_target;
  return fast_abs(t) < LFO_MIN_INC ? 0.0f : t;
}

// With kEveryEnv false only the last sample's envelope contribution is kept, for out_env and
// the chunk's last position, where no other position is wanted; the other samples of its
// group of eight get the same value, so that pass 2 reads no stale memory there.
template <bool kSimple, bool kEveryEnv = true>
void env_phase_store(const env_phase_state& s, Engine* e, Chunk* c) {
  e->env_level = s.level;
  e->inc = kSimple ? s.inc_target : s.inc;
  e->lfo_phase = s.phase;
  if (!kEveryEnv) {
    const __m128 last = _mm_set1_ps(s.level * s.gain);
    _mm_storeu_ps(c->env + ((c->n - 1) & ~7u), last);
    _mm_storeu_ps(c->env + ((c->n - 1) & ~7u) + 4, last);
  }
  pad_to_eight(c->env, c->n);
  pad_to_eight(c->phase, c->n);
  if (!kSimple) pad_to_eight(c->d, c->n);
}

// Returns whether the phase wrapped, in the simple range (false outside it).
template <bool kSimple, bool kEveryEnv = true>
inline bool env_phase_sample(env_phase_state* s, Chunk* c, uint32_t i) {
  const float a = c->a[i];
  const float m = a < s->level ? s->down : s->up;
  s->level = (s->level - a) * m + a;
  if (kEveryEnv) c->env[i] = s->level * s->gain;
  bool wrapped = false;
  if (kSimple) {
    // y is never -0 here, so y + 0 would be y itself, and y + -1 is y - 1.
    const float y = s->phase + s->d;
    wrapped = y >= 1.0f;
    s->phase = wrapped ? y - 1.0f : y;
  } else {
    s->inc = (s->inc - s->inc_target) * s->inc_m + s->inc_target;
    const float d = fast_abs(s->inc) < LFO_MIN_INC ? 0.0f : s->inc;
    s->phase = lfo_wrap_phase(s->phase + d);
    c->d[i] = d;
  }
  c->phase[i] = s->phase;
  return wrapped;
}

template <bool kSimple>
__attribute__((noinline)) void pass_envelope_and_phase(Engine* e, Chunk* c) {
  env_phase_state s = env_phase_load(e);
  for (uint32_t i = 0; i < c->n; ++i) env_phase_sample<kSimple>(&s, c, i);
  env_phase_store<kSimple>(s, e, c);
}

// Pass 2: the rest of lfo_tick several samples at a time (the wraps, with the random draws in
// order, and the shape), and the clamped pedal position. The shape is computed where the LFO
// has a gain, and for the block's last sample (out_lfo); the position for every sample, or
// with positions false only for the chunk's last group of samples (out_position). Defined by
// each instruction set's file.
template <bool kSimple>
void pass_lfo_and_position(Engine* e, Chunk* c, bool last_chunk, bool positions);

// Pass 2 for a chunk that is not the block's last and wants no positions: the random draws
// only. Defined by each instruction set's file, twice: inline for the settled block's single
// function (run_settled_chunks), and as a call of its own for the chunk pipeline, whose loops
// it would make slower inlined.
template <bool kSimple>
inline __attribute__((always_inline)) void lfo_draws(Engine* e, const Chunk* c);
template <bool kSimple>
void pass_lfo_draws(Engine* e, const Chunk* c);

// lfo_shape_value for last_lfo_and_position. The chain of operations from the last phase to
// out_lfo is a settled block's last: the sine's angle, which lies within a turn for every
// warped phase in [0, 1], takes its fraction in the short form there.
inline float last_shape_value(const Engine* e, float q) {
  const float w = e->lfo_shape;
  if (!(w < 2.0f)) return lfo_shape_value(q, w, e->lfo_hold);
  const float t = lfo_triangle(q);
  const float x = t * 0.25f;
  const float c = fast_abs(x) < 1.0f ? fast_sin_turns_of_frac(fast_frac_within_a_turn(x)) : fast_sin_turns(x);
  return lfo_sine_triangle(t, c, w);
}

// Pass 2 of the block's last chunk, after pass_lfo_draws, while the LFO has no gain: only the
// last sample's reported phase, shape and position are wanted (out_lfo_phase, out_lfo,
// out_position), so lfo_tick's reported phase, skew and shape run once, on scalars, with the
// operations of the wide form. Far fewer instructions than a pass over the chunk, which
// matters because they run after the filter, when nothing else is left to hide them behind.
void last_lfo_and_position(Engine* e, Chunk* c) {
  const uint32_t last = c->n - 1;
  const float phase = c->phase[last];
  const float ps = e->lfo_sync ? fast_frac(phase + e->lfo_sync_offset) : phase;
  const float s = e->lfo_skew;
  const float q = s > ps ? e->lfo_rise_k * ps : ((ps + 1.0f) - (s + s)) * e->lfo_fall_k;
  const float value = (last_shape_value(e, q) + e->lfo_bias) * (e->lfo_on * e->lfo_depth);
  float p = (e->position + c->env[last]) + value;
  p = p >= 0.0f ? p : 0.0f;
  p = p > 1.0f ? 1.0f : p;
  c->p[last] = p;
  e->out_lfo_phase = ps;
  e->out_lfo = value;
}

// Whether pass 2 computes shapes beyond the block's last sample.
bool lfo_shapes_needed(const Engine* e) { return !(e->lfo_on * e->lfo_depth == 0.0f) || !fast_is_finite(e->lfo_bias); }

// Lanes 0..2 of four per-sample vectors from three vectors over four samples (lane 3 repeats
// band 0, as in the bank).
inline __attribute__((always_inline)) void transpose_bands(__m128 b0, __m128 b1, __m128 b2, __m128* out) {
  __m128 r0 = b0, r1 = b1, r2 = b2, r3 = b0;
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  out[0] = r0, out[1] = r1, out[2] = r2, out[3] = r3;
}

// Pass 3: vocal_targets for several samples at a time, with the operations of
// vocal_targets, for the samples 0..n - 1 and the rest of their group. Defined by each
// instruction set's file.
void pass_targets(const Engine* e, Chunk* c, uint32_t n);

// Pass 3 for a chunk. While the pedal stands within it (a host automating the position, say,
// moves it only between blocks, and the glides go on), every sample has the first one's
// targets, a pure function of the same bits.
void targets_of_chunk(const Engine* e, Chunk* c) {
  const uint32_t p0 = fast_bits(c->p[0]);
  for (uint32_t i = 1; i < c->n; ++i) {
    if (fast_bits(c->p[i]) != p0) return pass_targets(e, c, c->n);
  }
  pass_targets(e, c, 1);
  for (uint32_t i = 1; i < (c->n + 7) / 8 * 8; ++i) c->cutoff[i] = c->cutoff[0], c->q[i] = c->q[0];
}

// Pass 4: the glides of svf_update, sample by sample, bands in lanes. The cutoff and the
// prewarp glide together (the prewarp moves only with the cutoff); the Q glides on its own.
struct tuning_glide {
  __m128 cs, ps;                      // smoothed cutoff and prewarp
  __m128 m, sticky_sq, pk, pf;        // constant within the block
  __m128 landed_c, landed_p;          // lanes taken to snap at every step (tuning_glide_sample)
  __m128 branched;                    // lanes where a step took another branch
};

struct q_glide {
  __m128 qs;                          // smoothed Q
  __m128 m, sticky_sq;                // constant within the block
  __m128 landed;                      // lanes taken to snap at every step (q_glide_sample)
  __m128 branched;                    // lanes where a step took another branch
};

inline __m128 pw_target_of(const svf_bank* k, __m128 cutoff) {
  return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(cutoff, k->prewarp_freq), k->prewarp_k), k->prewarp_freq);
}

// A band whose states sit on their last targets is taken to go on landing on its targets.
tuning_glide tuning_glide_load(const svf_bank* k) {
  return {k->cutoff_state, k->prewarp_state, k->m, k->sticky_sq, k->prewarp_k, k->prewarp_freq,
          _mm_cmpeq_ps(k->cutoff_state, k->cutoff), _mm_cmpeq_ps(k->prewarp_state, pw_target_of(k, k->cutoff)),
          _mm_setzero_ps()};
}

void tuning_glide_store(const tuning_glide& g, svf_bank* k, const Chunk* c) {
  k->tuning_moved = true;
  k->cutoff_state = g.cs, k->prewarp_state = g.ps;
  k->cutoff = c->cutoff[c->n - 1];
}

// A band whose state sits on its last target is taken to go on landing on its targets.
q_glide q_glide_load(const svf_bank* k) {
  return {k->q_state, k->m, k->sticky_sq, _mm_cmpeq_ps(k->q_state, k->q), _mm_setzero_ps()};
}

void q_glide_store(const q_glide& g, svf_bank* k, const Chunk* c) {
  k->tuning_moved = true;
  k->q_state = g.qs;
  k->q = c->q[c->n - 1];
}

// The cutoff and prewarp steps of svf_update for one sample: the smoother's values, and the
// states the exact step keeps (an approach, a snap once close, or no move).
struct tuning_step {
  __m128 pw_target, yc, yp, exact_c, exact_p;
};

inline tuning_step tuning_step_of(const tuning_glide* g, __m128 cutoff) {
  const __m128 pw_target = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(cutoff, g->pf), g->pk), g->pf);
  const __m128 cutoff_moved = _mm_cmpneq_ps(cutoff, g->cs);
  const __m128 pw_moved = _mm_cmpneq_ps(pw_target, g->ps);
  const __m128 yc = svf_bank_smooth_step(g->cs, cutoff, g->m);
  const __m128 yp = svf_bank_smooth_step(g->ps, pw_target, g->m);
  const __m128 dc = _mm_sub_ps(yc, cutoff), dp = _mm_sub_ps(yp, pw_target);
  const __m128 snap_c = _mm_cmple_ps(_mm_mul_ps(dc, dc), _mm_mul_ps(_mm_mul_ps(cutoff, g->sticky_sq), cutoff));
  const __m128 snap_p = _mm_cmple_ps(_mm_mul_ps(dp, dp), _mm_mul_ps(_mm_mul_ps(pw_target, g->sticky_sq), pw_target));
  return {pw_target, yc, yp, lane_select(cutoff_moved, lane_select(snap_c, cutoff, yc), g->cs),
          lane_select(_mm_and_ps(cutoff_moved, pw_moved), lane_select(snap_p, pw_target, yp), g->ps)};
}

// The cutoff and prewarp steps of svf_update exactly.
inline void tuning_glide_sample_exact(tuning_glide* g, Chunk* c, uint32_t i) {
  const tuning_step t = tuning_step_of(g, c->cutoff[i]);
  g->cs = t.exact_c;
  g->ps = t.exact_p;
  band_store(c->cs, i, g->cs);
  band_store(c->ps, i, g->ps);
}

// All lanes of a and b the same in every bit.
inline __m128 lanes_differ(__m128 a, __m128 b) {
  const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b));
  return _mm_andnot_ps(_mm_castsi128_ps(same), _mm_castsi128_ps(_mm_set1_epi32(-1)));
}

// The same steps with shorter recurrences, as q_glide_sample takes them (it says why that
// is exact): each band keeps the branch it took before, and the exact steps run beside.
inline void tuning_glide_sample(tuning_glide* g, Chunk* c, uint32_t i) {
  const __m128 cutoff = c->cutoff[i];
  const tuning_step t = tuning_step_of(g, cutoff);
  const __m128 taken_c = lane_select(g->landed_c, cutoff, t.yc);
  const __m128 taken_p = lane_select(g->landed_p, t.pw_target, t.yp);
  g->branched = _mm_or_ps(g->branched, _mm_or_ps(lanes_differ(t.exact_c, taken_c), lanes_differ(t.exact_p, taken_p)));
  g->cs = taken_c;
  g->ps = taken_p;
  band_store(c->cs, i, taken_c);
  band_store(c->ps, i, taken_p);
}

// One Q step of svf_update toward q: the smoother's value y, and the state the exact step
// keeps (a target that moved is approached, and snapped to once close).
inline __m128 q_step_exact(const q_glide* g, __m128 q, __m128 y) {
  const __m128 q_moved = _mm_cmpneq_ps(q, g->qs);
  const __m128 d = _mm_sub_ps(y, q);
  const __m128 snap = _mm_cmple_ps(_mm_mul_ps(d, d), g->sticky_sq);
  return lane_select(q_moved, lane_select(snap, q, y), g->qs);
}

// One Q step of svf_update exactly.
inline void q_glide_sample_exact(q_glide* g, Chunk* c, uint32_t i) {
  const __m128 q = c->q[i];
  g->qs = q_step_exact(g, q, svf_bank_smooth_step(g->qs, q, g->m));
  band_store(c->qs, i, g->qs);
}

// The same step with a shorter recurrence, each band taken to keep the branch it took before
// the chunk: a band that landed on its target lands again (its state is the target, with no
// recurrence at all), and a band that glides goes on by the smoother's step alone. The exact
// step's tests, which would wait on that step otherwise, run beside the recurrence and collect
// in `branched` the lanes where the exact state differs from the one taken in any bit. While
// the pedal moves, a Q that moves by less than the sticky threshold per sample lands at every
// step and one that moves faster lags behind, so a band rarely changes its branch. Wherever no
// lane branched, every state is the exact step's; otherwise q_glides_redo_if_branched runs the
// chunk again with the exact step.
inline void q_glide_sample(q_glide* g, Chunk* c, uint32_t i) {
  const __m128 q = c->q[i];
  const __m128 y = svf_bank_smooth_step(g->qs, q, g->m);
  const __m128 exact = q_step_exact(g, q, y);
  const __m128 taken = lane_select(g->landed, q, y);
  g->branched = _mm_or_ps(g->branched, lanes_differ(exact, taken));
  g->qs = taken;
  band_store(c->qs, i, taken);
}

// After a chunk of q_glide_sample: where some step of a band took another branch, the chunk's
// glides again from the bank's states, with the exact step.
// True when it redid them.
bool q_glides_redo_if_branched(q_glide* g, const svf_bank* k, Chunk* c) {
  if ((_mm_movemask_ps(g->branched) & 7) == 0) return false;
  *g = q_glide_load(k);
  for (uint32_t i = 0; i < c->n; ++i) q_glide_sample_exact(g, c, i);
  return true;
}

// After the samples from..c->n - 1 of tuning_glide_sample: where some step of a band took
// another branch, those glides again from the bank's states, with the exact steps. True when
// it redid them.
inline bool tuning_glides_redo_if_branched(tuning_glide* g, const svf_bank* k, Chunk* c,
                                          uint32_t from) {
  if ((_mm_movemask_ps(g->branched) & 7) == 0) return false;
  *g = tuning_glide_load(k);
  for (uint32_t i = from; i < c->n; ++i) tuning_glide_sample_exact(g, c, i);
  return true;
}

// The cutoff and prewarp glides of samples from..c->n - 1, one after another: by the shorter
// recurrences, and again by the exact steps where some lane branched.
__attribute__((noinline)) void pass_tuning_glides_from(svf_bank* k, Chunk* c, uint32_t from) {
  tuning_glide g = tuning_glide_load(k);
  for (uint32_t i = from; i < c->n; ++i) tuning_glide_sample(&g, c, i);
  tuning_glides_redo_if_branched(&g, k, c, from);
  tuning_glide_store(g, k, c);
}

// While the pedal moves smoothly, the cutoff and prewarp glides land on their targets at every
// sample: a step from the last target leaves less than the sticky threshold, and the value
// snaps. Their pass then needs no recurrence: a sample is checked against the states before it
// (the targets of the sample before, once checked) with a test that implies the snap without
// computing the step, and its states are its targets. The test, for a target t >= 1 and a
// state y0: |y0 - t| < 0.0009 t. Then y0 is within a factor of 2 of t, so y0 - t, and later
// y - t, are exact; with |m| < 1 the step y = (y0 - t) * m + t leaves |y - t| below 0.0009 t
// plus half a unit in the last place of y (at most 6e-8 t), whose square, rounded, stays below
// 8.2e-7 t^2, while the rounded threshold (t * sticky_sq) * t is at least 9.9e-7 t^2
// (sticky_sq >= 1e-6, as the engine sets it). A cutoff equal to its state ("not moved") passes
// too and keeps its state, which has the target's bits (both >= 1: no zero of another sign).
// The prewarp does not move while the cutoff does not, and then keeps a state equal to its
// target only while that state is the target function of the cutoff state: the check requires
// this at the start, and every checked sample keeps it. (The Q rarely snaps while the pedal
// moves, and glides by its recurrence.)
bool tuning_check_allowed(const svf_bank* k) {
  return k->glides_snap_testable && (_mm_movemask_ps(_mm_cmpneq_ps(k->prewarp_state, pw_target_of(k, k->cutoff_state))) & 7) == 0;
}

// The check of one sample against the states before it, cs and ps; where it lands, its
// targets become the states and are written as such.
inline bool tuning_sample_lands(const svf_bank* k, Chunk* c, uint32_t i, __m128* cs, __m128* ps) {
  const __m128 rel = _mm_set1_ps(0.0009f), one = _mm_set1_ps(1.0f);
  const __m128 t = c->cutoff[i], pwt = pw_target_of(k, t);
  const __m128 cutoff_ok = _mm_and_ps(_mm_cmplt_ps(simd_abs(_mm_sub_ps(*cs, t)), _mm_mul_ps(t, rel)), _mm_cmpge_ps(t, one));
  const __m128 pw_ok = _mm_and_ps(_mm_cmplt_ps(simd_abs(_mm_sub_ps(*ps, pwt)), _mm_mul_ps(pwt, rel)), _mm_cmpge_ps(pwt, one));
  if ((_mm_movemask_ps(_mm_and_ps(cutoff_ok, pw_ok)) & 7) != 7) return false;
  *cs = t, *ps = pwt;
  band_store(c->cs, i, t);
  band_store(c->ps, i, pwt);
  return true;
}

// The bank's states after the first `landed` samples, which landed on their targets.
void tuning_check_finish(svf_bank* k, const Chunk* c, uint32_t landed) {
  if (landed == 0) return;
  k->tuning_moved = true;
  k->cutoff_state = c->cutoff[landed - 1];
  k->prewarp_state = pw_target_of(k, k->cutoff_state);
  k->cutoff = k->cutoff_state;
}

// Returns the first sample that fails, whose glides are left to the recurrence. Defined by
// each instruction set's file.
uint32_t pass_tuning_on_targets(svf_bank* k, Chunk* c);

// Pass 5's first half: the clamped prewarp of every sample and its angle's sine and cosine,
// which wait in kf, kbl and hp_x. They need only the cutoff and prewarp glides, not the Q, so
// they run as steps inside the Q glides' loop, whose recurrences leave most of the processor
// idle while they wait on their latency. Defined by each instruction set's file: the constants
// of the steps (angles_load), the padding of the prewarps that the last step reads (angles_pad,
// once every prewarp of the chunk is glided), whether sample i
// of a group of eight in the loop takes a step beside it, and the step itself (angles_step,
// which advances next and does nothing once the steps are done).
struct angle_steps {
  __m128 t_k, prewarp_max;  // the bank's, constant within the block
  bool below_quarter;       // the bank's angles_below_quarter
  uint32_t next, steps;     // the next step and the chunk's number of them
};
angle_steps angles_load(const svf_bank* k, Chunk* c);
void angles_pad(Chunk* c);
constexpr bool angle_step_beside(uint32_t j);
inline __attribute__((always_inline)) void angles_step(angle_steps* a, Chunk* c);

// The steps that remain after the loop, for a chunk shorter than the steps assume.
inline void angles_finish(angle_steps* a, Chunk* c) {
  while (a->next < a->steps) angles_step(a, c);
}

// Pass 5's second half: the coefficients of svf_update from the angles and the glided values
// of every sample after the c->coefficients_done steps taken already, and the bank's
// coefficients from the last one. Defined by each instruction set's file.
void pass_coefficients(svf_bank* k, Chunk* c);

// Pass 5's second half as steps, for pass_coefficients_and_filter: the padding that the
// steps read (coefficients_prepare), their number for a chunk, the steps that must be done
// before the filter of sample i (those its coefficients come from and a few more, so that a
// step's reciprocals are ready when the filter reaches them) and the step itself. Defined by
// each instruction set's file.
void coefficients_prepare(Chunk* c);
uint32_t coefficient_steps(uint32_t n);
inline uint32_t coefficient_steps_before(uint32_t i);
inline __attribute__((always_inline)) void coefficient_step(Chunk* c, uint32_t j);

// The same steps inside the Q glides' loop, beside the recurrences there, rather than in a
// pass of their own after it: whether sample j of a group of eight takes one beside it, and
// how many steps have their inputs once the first angles_done angle steps and the Q glides of
// the first samples_done samples are done. Defined by each instruction set's file.
constexpr bool coefficient_step_beside(uint32_t j);
inline uint32_t coefficient_steps_ready(uint32_t angles_done, uint32_t samples_done);

// The coefficient steps of one chunk taken so far inside a loop.
struct coefficient_cursor {
  uint32_t done;  // steps taken, in order from the first
};

// One step where its inputs are there.
inline __attribute__((always_inline)) void coefficients_step_if_ready(coefficient_cursor* cc, const angle_steps* a, Chunk* c,
                                                                      uint32_t samples_done) {
  if (cc->done < coefficient_steps_ready(a->next, samples_done)) coefficient_step(c, cc->done++);
}

// The bank keeps the coefficients of the chunk's last sample.
void bank_take_last_coefficients(svf_bank* k, const Chunk* c) {
  const uint32_t last = c->n - 1;
  k->tuning_moved = true;
  k->kf = band_load(c->kf, last), k->kbl = band_load(c->kbl, last);
  k->hp_hb = band_load(c->hp_hb, last), k->hp_x = band_load(c->hp_x, last);
  k->k = simd_rcp(band_load(c->qs, last));
}

// One filter sample of svf_step in every band; the band-pass outputs.
struct filter_memories {
  __m128 hp, lp, bp, cutoff;
};

// svf_step with one set of coefficients and a previous cutoff that no longer changes: its
// product with kf is a constant, kk.
inline __m128 filter_step_settled(filter_memories* s, __m128 x, __m128 kk, __m128 kbl, __m128 hp_hb, __m128 hp_x) {
  const __m128 lp_xz1 = _mm_add_ps(_mm_mul_ps(kk, s->bp), s->lp);
  const __m128 bp_xz1 = _mm_add_ps(_mm_mul_ps(kk, s->hp), s->bp);
  const __m128 hp = _mm_mul_ps(_mm_sub_ps(_mm_sub_ps(x, _mm_mul_ps(hp_hb, bp_xz1)), lp_xz1), hp_x);
  const __m128 bp = _mm_add_ps(_mm_mul_ps(kbl, hp), bp_xz1);
  s->lp = _mm_add_ps(_mm_mul_ps(kbl, bp), lp_xz1);
  s->hp = hp;
  s->bp = bp;
  return bp;
}

// svf_step: the product with kf uses the previous sample's cutoff, then this one's is kept.
inline __m128 filter_step(filter_memories* s, __m128 x, __m128 kf, __m128 kbl, __m128 hp_hb, __m128 hp_x, __m128 cutoff) {
  const __m128 bp = filter_step_settled(s, x, _mm_mul_ps(kf, s->cutoff), kbl, hp_hb, hp_x);
  s->cutoff = cutoff;
  return bp;
}

// formant_step's weighted sum of the three bands.
inline float band_sum(__m128 bp) {
  const float b0 = _mm_cvtss_f32(bp);
  const float b1 = _mm_cvtss_f32(_mm_shuffle_ps(bp, bp, 1));
  const float b2 = _mm_cvtss_f32(_mm_shuffle_ps(bp, bp, 2));
  return (b1 * 0.446683586f + b0) + b2 * 0.251188636f;
}

// The mix and bypass smoothers and the output blend of one sample.
struct blend_state {
  float mix, mix_target, mix_m, bypass, bypass_target, bypass_m;
};

inline float blend(blend_state* b, float x, float y) {
  b->mix = (b->mix - b->mix_target) * b->mix_m + b->mix_target;
  const float w = (y - x) * b->mix + x;
  b->bypass = (b->bypass - b->bypass_target) * b->bypass_m + b->bypass_target;
  return (w - x) * b->bypass + x;
}

blend_state blend_load(const Engine* e) {
  return {e->mix_smoothed, e->mix_target, e->mix_coeffs.m_a1_up,
          e->bypass_smoothed, e->bypass_target, e->bypass_coeffs.m_a1_up};
}

// True when one step of both smoothers gives each back bit for bit: a step is a function of
// the state and two constants of the block, so they keep those values for good, and the
// blend of every sample is a pure function of its input and its filter output. (A smoother
// with a pole near 1 stops there, on its target or one unit in the last place beside it.)
bool blend_settled(const blend_state& b) {
  blend_state next = b;
  blend(&next, 0.0f, 0.0f);
  return fast_bits(next.mix) == fast_bits(b.mix) && fast_bits(next.bypass) == fast_bits(b.bypass);
}

// The output of samples from..c->n - 1 one at a time: the smoothers' steps in order.
void output_serial(Engine* e, const Chunk* c, float* out, uint32_t from) {
  blend_state b = blend_load(e);
  for (uint32_t i = from; i < c->n; ++i) out[i] = blend(&b, c->x[i], band_sum(c->bp[i]));
  e->mix_smoothed = b.mix;
  e->bypass_smoothed = b.bypass;
}

// The output of a chunk whose filter ran: the weighted sum and the blend, several samples at a
// time while the smoothers are settled. Defined by each instruction set's file, inline and as
// a call of its own, like the draws.
inline __attribute__((always_inline)) void output_of_chunk(Engine* e, const Chunk* c, float* out);
void pass_output(Engine* e, const Chunk* c, float* out);

filter_memories memories_load(const svf_bank* k) { return {k->hp_z1, k->lp_z1, k->bp_z1, k->cutoff_z1}; }

void memories_store(const filter_memories& s, svf_bank* k) {
  k->hp_z1 = s.hp, k->lp_z1 = s.lp, k->bp_z1 = s.bp, k->cutoff_z1 = s.cutoff;
}

// Pass 6 while the tuning moves: each sample with its own coefficients.
inline void filter_moving_sample(filter_memories* s, Chunk* c, uint32_t i) {
  c->bp[i] = filter_step(s, _mm_set1_ps(c->x[i]), band_load(c->kf, i), band_load(c->kbl, i), band_load(c->hp_hb, i),
                         band_load(c->hp_x, i), band_load(c->cs, i));
}

__attribute__((noinline)) void pass_filter_moving(svf_bank* k, Chunk* c) {
  filter_memories s = memories_load(k);
  for (uint32_t i = 0; i < c->n; ++i) filter_moving_sample(&s, c, i);
  memories_store(s, k);
}

// How a block runs the passes of block_passes_impl.h: the loops in which several of them run
// side by side (the pipeline's glides beside the filter of the chunk before and pass 1 of the
// chunk after, the last chunk's coefficients as steps ahead of its filter, the settled
// block's one loop, and the filter of bands standing on their targets), and the order of a
// block's chunks (a block that starts settled; the pipeline of moving chunks; a chunk whose
// pedal cannot move). Included right after block_passes_impl.h, inside the same anonymous
// namespace: it uses the passes declared there, whose wide forms each instruction set's file
// defines after both.
//
// (No include guard: meant to be included once per instruction set, like block_passes_impl.h.)

// sample(i) for i in from..to - 1, with the angle steps of g beside them at the same places in
// every group of eight samples (the steps that a short remainder leaves are angles_finish's),
// and with a cursor, the coefficient steps of g on other places as their inputs come in.
// The group's loop is not unrolled: this loop's copies are the engine's largest code, and a
// host calls it between its own work, which leaves little of it in the instruction cache, so
// that smaller code beats a test per sample. With lag, the steps start a group late, for a
// loop that glides the prewarps the steps read: a step then reads values written a group
// before, whose stores are done. Returns to.
template <typename Sample>
inline __attribute__((always_inline)) uint32_t with_angle_steps(uint32_t from, uint32_t to, angle_steps* a, Chunk* g,
                                                                bool lag, coefficient_cursor* cc, Sample sample) {
  uint32_t i = from;
  for (; i + 8 <= to; i += 8) {
    const bool steps = !lag || i >= 8;
#pragma GCC unroll 1
    for (uint32_t j = 0; j < 8; ++j) {
      sample(i + j);
      if (angle_step_beside(j) && steps) angles_step(a, g);
      if (cc && coefficient_step_beside(j)) coefficients_step_if_ready(cc, a, g, i + j + 1);
    }
  }
  for (; i < to; ++i) sample(i);
  return i;
}

// Pass 1 of the chunk after g, a (with kAhead), the Q glides of g and pass 6 of the pending
// chunk before g, f (with kFilter): independent recurrences, which the processor runs side by
// side, with the first half of pass 5 of g, independent work that fills the time they wait.
// The envelope and the LFO phase share no state with the rest, and pass 1 of a needs only a's
// inputs. a follows g and g follows f, all but the last whole chunks, so a is never
// longer than g, nor g than f.
//
// With tuning, g's cutoff and prewarp glides of every sample run in the loop too, beside its Q
// glides (a chunk none of whose samples landed, as while the pedal jumps from block to block
// and the bands glide after it), and the angle steps a group behind them. Without, the
// prewarps are known before the loop, and the coefficient steps of pass 5's second half follow
// the angle steps and the Q glides inside it; the rest of them are left to pass_coefficients
// or pass_coefficients_and_filter (g->coefficients_done says how many were taken).
template <bool kSimple, bool kAhead, bool kFilter, bool kTuning>
__attribute__((noinline)) void pass_ahead_q_and_filter(Engine* e, svf_bank* k, Chunk* a, Chunk* g, Chunk* f) {
  env_phase_state es = env_phase_load(e);
  q_glide qg = q_glide_load(k);
  tuning_glide tg = tuning_glide_load(k);
  filter_memories s = memories_load(k);
  angle_steps angles = angles_load(k, g);
  coefficient_cursor cursor{0};
  coefficient_cursor* cc = kTuning ? nullptr : &cursor;
  if (!kTuning) angles_pad(g);
  uint32_t i = 0;
  if (kAhead) {
    i = with_angle_steps(0, a->n, &angles, g, kTuning, cc, [&](uint32_t j) {
      env_phase_sample<kSimple>(&es, a, j);
      if (kTuning) tuning_glide_sample(&tg, g, j);
      q_glide_sample(&qg, g, j);
      if (kFilter) filter_moving_sample(&s, f, j);
    });
  }
  i = with_angle_steps(i, g->n, &angles, g, kTuning, cc, [&](uint32_t j) {
    if (kTuning) tuning_glide_sample(&tg, g, j);
    q_glide_sample(&qg, g, j);
    if (kFilter) filter_moving_sample(&s, f, j);
  });
  if (kTuning) {
    // Where a lane branched, the exact glides, and the angles again from their prewarps.
    if (tuning_glides_redo_if_branched(&tg, k, g, 0)) angles.next = 0;
    tuning_glide_store(tg, k, g);
    angles_pad(g);
  }
  angles_finish(&angles, g);
  if (kFilter) {
    for (; i < f->n; ++i) filter_moving_sample(&s, f, i);
  }
  if (kAhead) env_phase_store<kSimple>(es, e, a);
  // Where a lane branched, the exact Q glides; the coefficient steps taken read the Q states
  // they replace, and wrote their results over the angles they read, so the angles run again
  // and every coefficient step is left to the pass after.
  if (q_glides_redo_if_branched(&qg, k, g) && cursor.done > 0) {
    cursor.done = 0;
    angles.next = 0;
    angles_finish(&angles, g);
  }
  g->coefficients_done = cursor.done;
  q_glide_store(qg, k, g);
  if (kFilter) memories_store(s, k);
}

// Passes 5 (its second half) and 6 of the block's last chunk in one loop: nothing else is left
// to run beside that chunk's filter, so its coefficients run there as steps a few samples
// ahead, in the time the filter's recurrence waits.
__attribute__((noinline)) void pass_coefficients_and_filter(svf_bank* k, Chunk* c) {
  coefficients_prepare(c);
  const uint32_t steps = coefficient_steps(c->n);
  uint32_t done = c->coefficients_done;
  filter_memories s = memories_load(k);
  for (uint32_t i = 0; i < c->n; ++i) {
    const uint32_t before = coefficient_steps_before(i);
    for (; done < before && done < steps; ++done) coefficient_step(c, done);
    filter_moving_sample(&s, c, i);
  }
  memories_store(s, k);
  bank_take_last_coefficients(k, c);
}

// Pass 6 while the bands stand on their targets: one set of coefficients. The first sample's
// previous cutoff is the memory's; every later one's is the settled cutoff.
__attribute__((noinline)) void pass_filter_settled(svf_bank* k, Chunk* c) {
  filter_memories s = memories_load(k);
  const __m128 kf = k->kf, kbl = k->kbl, hp_hb = k->hp_hb, hp_x = k->hp_x, cs = k->cutoff_state;
  c->bp[0] = filter_step(&s, _mm_set1_ps(c->x[0]), kf, kbl, hp_hb, hp_x, cs);
  const __m128 kk = _mm_mul_ps(kf, cs);
  for (uint32_t i = 1; i < c->n; ++i) c->bp[i] = filter_step_settled(&s, _mm_set1_ps(c->x[i]), kk, kbl, hp_hb, hp_x);
  memories_store(s, k);
}

// Passes 1 and 6 in one loop, for a chunk whose pedal cannot move (no envelope or LFO gain)
// and whose bands are settled: the envelope, the LFO phase and the filter are independent
// recurrences, which the processor then runs side by side.
// The inputs run in the same loop (their silence test is integer work, which leaves the
// recurrences' floating-point units alone).
struct settled_loop {
  env_phase_state es;
  uint32_t wraps;  // in the simple range, bit i: sample i of the chunk's phase wrapped
  filter_memories s;
  __m128 kf, kbl, hp_hb, hp_x, cs;  // the one set of coefficients, and the settled cutoff
  __m128 kk;                        // kf * cs: every step's but the first after a load
};

settled_loop settled_loop_load(const Engine* e, const svf_bank* k) {
  return {env_phase_load(e), 0, memories_load(k), k->kf, k->kbl, k->hp_hb, k->hp_x, k->cutoff_state,
          _mm_mul_ps(k->kf, k->cutoff_state)};
}

// The chunk's samples; the first after a load takes its previous cutoff from the memory, and
// every later one the settled cutoff.
template <bool kSimple>
inline __attribute__((always_inline)) void settled_loop_run(settled_loop* l, Chunk* c, const float* in, bool first) {
  uint32_t i = 0;
  uint32_t wraps = 0;
  if (first) {
    input_sample(in, c, 0);
    wraps = env_phase_sample<kSimple, false>(&l->es, c, 0) ? 1u : 0u;
    c->bp[0] = filter_step(&l->s, _mm_set1_ps(c->x[0]), l->kf, l->kbl, l->hp_hb, l->hp_x, l->cs);
    i = 1;
  }
  // Two samples per turn: half the loop's own instructions, which the processor otherwise
  // has to fit beside the recurrences.
#pragma GCC unroll 2
  for (; i < c->n; ++i) {
    input_sample(in, c, i);
    wraps |= static_cast<uint32_t>(env_phase_sample<kSimple, false>(&l->es, c, i)) << i;
    c->bp[i] = filter_step_settled(&l->s, _mm_set1_ps(c->x[i]), l->kk, l->kbl, l->hp_hb, l->hp_x);
  }
  l->wraps = wraps;
}

// The random draws of a settled chunk. For a free-running LFO in the simple range, pass 2's
// test (lfo_wrap_lanes) can only pass right after a wrap of the phase: without one the new
// phase is (phase + d) >= d, rounded, and the difference is never negative. So the loop's
// wraps say where to look, and the phases are not read back as whole vectors, which would
// wait for the loop's last stores to reach the cache.
template <bool kSimple>
inline __attribute__((always_inline)) void settled_draws(Engine* e, const settled_loop& l, const Chunk* c) {
  if (!kSimple || e->lfo_sync) return lfo_draws<kSimple>(e, c);
  for (uint32_t w = l.wraps; w; w &= w - 1) {
    if (c->phase[__builtin_ctz(w)] - l.es.d < 0.0f) e->lfo_hold = rand_float(&e->rand_state);
  }
}

template <bool kSimple>
__attribute__((noinline)) void pass_settled_in_one(Engine* e, svf_bank* k, Chunk* c, const float* in) {
  settled_loop l = settled_loop_load(e, k);
  settled_loop_run<kSimple>(&l, c, in, true);
  memories_store(l.s, k);
  env_phase_store<kSimple, false>(l.es, e, c);
}

// A chunk whose pedal cannot move (no envelope or LFO gain) and stands on the targets, with
// every band settled: passes 1 and 6 in one loop, then pass 2, which then only wants the
// random draws and the block's last sample, and the output.
template <bool kSimple>
void run_settled_chunk(Engine* e, svf_bank* k, Chunk* c, const float* in, float* out, bool last_chunk) {
  pass_settled_in_one<kSimple>(e, k, c, in);
  pass_lfo_draws<kSimple>(e, c);
  if (last_chunk) last_lfo_and_position(e, c);
  pass_output(e, c, out);
}

// Only the block's last sample reports.
void report_last_sample(Engine* e, const Chunk* c) {
  e->out_position = c->p[c->n - 1] * 100.0f;
  e->out_env = c->env[c->n - 1];
}

// True when svf_update would find nothing to move in any band.
bool bank_settled(const svf_bank* k) {
  const __m128 pw_target = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(k->cutoff, k->prewarp_freq), k->prewarp_k), k->prewarp_freq);
  const __m128 moved = _mm_or_ps(_mm_or_ps(_mm_cmpneq_ps(k->cutoff, k->cutoff_state), _mm_cmpneq_ps(pw_target, k->prewarp_state)),
                                 _mm_cmpneq_ps(k->q, k->q_state));
  return (_mm_movemask_ps(moved) & 7) == 0;
}

// True when every sample's pedal equals the one the targets were set for.
bool pedal_on_targets(const Chunk* c, float targets_p) {
  for (uint32_t i = 0; i < c->n; ++i) {
    if (!(c->p[i] == targets_p)) return false;
  }
  return true;
}

// The pedal of every sample while neither the envelope nor the LFO can move it, up to the sign
// of a zero (which changes no tuning); NaN while they can.
float fixed_pedal(const Engine* e) {
  if (!(e->env_on * e->env_depth == 0.0f) || !(e->lfo_on * e->lfo_depth == 0.0f) || !fast_is_finite(e->lfo_bias)) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  float p = e->position + 0.0f;
  p = p >= 0.0f ? p : 0.0f;
  return p > 1.0f ? 1.0f : p;
}

// The block's chunks, the moving ones a pipeline of three stages: a chunk's glides run beside
// the filter of the chunk before it and pass 1 of the chunk after it. So one chunk may wait
// with its coefficients ready ("pending") until the next is glided, or until a chunk that
// needs the filter first, or the block's end; and the next chunk may arrive with pass 1 done.
struct chunk_pipeline {
  Chunk chunks[3];
  Chunk* pending;     // glided and with coefficients, its filter still to run; or null
  float* pending_out;
};

void flush_pending(Engine* e, svf_bank* k, chunk_pipeline* pl) {
  if (!pl->pending) return;
  pass_filter_moving(k, pl->pending);
  pass_output(e, pl->pending, pl->pending_out);
  pl->pending = nullptr;
}

// pass_ahead_q_and_filter for the chunks there are.
template <bool kSimple, bool kTuning>
void glide_loop(Engine* e, svf_bank* k, Chunk* a, Chunk* g, Chunk* f) {
  if (a) {
    if (f) {
      pass_ahead_q_and_filter<kSimple, true, true, kTuning>(e, k, a, g, f);
    } else {
      pass_ahead_q_and_filter<kSimple, true, false, kTuning>(e, k, a, g, nullptr);
    }
  } else if (f) {
    pass_ahead_q_and_filter<kSimple, false, true, kTuning>(e, k, nullptr, g, f);
  } else {
    pass_ahead_q_and_filter<kSimple, false, false, kTuning>(e, k, nullptr, g, nullptr);
  }
}

// Pass 4 of c: the cutoff and prewarp glides (beside the Q glides for a chunk where no sample
// landed), then its Q glides beside pass 6 of the pending chunk and pass 1 of a, where there
// are such; then pass 5 of c, which leaves c pending while more chunks follow.
template <bool kSimple>
void glide_chunk(Engine* e, svf_bank* k, chunk_pipeline* pl, Chunk* c, Chunk* a, float* out, bool more) {
  const uint32_t from = pass_tuning_on_targets(k, c);
  const bool tuning = from == 0;
  if (from > 0 && from < c->n) pass_tuning_glides_from(k, c, from);
  Chunk* f = pl->pending;
  if (tuning) {
    glide_loop<kSimple, true>(e, k, a, c, f);
  } else {
    glide_loop<kSimple, false>(e, k, a, c, f);
  }
  if (f) pass_output(e, f, pl->pending_out);
  pl->pending = nullptr;
  if (more) {
    pass_coefficients(k, c);
    pl->pending = c;
    pl->pending_out = out;
  } else {
    pass_coefficients_and_filter(k, c);
    pass_output(e, c, out);
  }
}

// A chunk of a block whose pedal cannot move (no envelope or LFO gain) while its bands glide,
// as while a host moves the pedal between blocks: every sample's pedal is the block's, so the
// targets wait for nothing, and pass 1, which then only advances the envelope and the LFO
// phase, runs in the glides' loop beside the chunk's own glides. Its position, which only
// differs from the block's in the sign of a zero, is computed for the last sample alone.
template <bool kSimple>
void run_fixed_pedal_chunk(Engine* e, svf_bank* k, chunk_pipeline* pl, Chunk* c, const float* in, float* out,
                           bool last_chunk, float fixed_p) {
  pass_inputs(in, c);
  const uint32_t padded = (c->n + 7) / 8 * 8;
  for (uint32_t i = 0; i < padded; ++i) c->p[i] = fixed_p;
  // The first sample's targets for every sample; after the block's first chunk (or where the
  // targets were set for this very pedal before) they are the bank's.
  __m128 cutoff = k->cutoff, q = k->q;
  if (!(fixed_p == e->targets_p)) {
    pass_targets(e, c, 1);
    cutoff = c->cutoff[0], q = c->q[0];
  }
  for (uint32_t i = 0; i < padded; ++i) c->cutoff[i] = cutoff, c->q[i] = q;
  glide_chunk<kSimple>(e, k, pl, c, c, out, !last_chunk);
  pass_lfo_draws<kSimple>(e, c);
  if (last_chunk) last_lfo_and_position(e, c);
  e->targets_p = fixed_p;
}

// One chunk; next, the chunk after it in the block (its n set, null for the last), may get its
// pass 1 here. A chunk whose pass 1 ran ahead takes the moving way, which finds a settled pedal
// just as well, only later.
template <bool kSimple>
void run_chunk(Engine* e, svf_bank* k, chunk_pipeline* pl, Chunk* c, const float* in, float* out, bool last_chunk,
               float fixed_p, Chunk* next) {
  const uint32_t last = c->n - 1;
  if (!c->ahead && fixed_p == e->targets_p && bank_settled(k)) {
    flush_pending(e, k, pl);
    run_settled_chunk<kSimple>(e, k, c, in, out, last_chunk);
  } else if (!c->ahead && fixed_p == fixed_p) {
    run_fixed_pedal_chunk<kSimple>(e, k, pl, c, in, out, last_chunk, fixed_p);
  } else {
    if (!c->ahead) {
      pass_inputs(in, c);
      pass_envelope_and_phase<kSimple>(e, c);
    }
    pass_lfo_and_position<kSimple>(e, c, last_chunk, true);
    if (pedal_on_targets(c, e->targets_p) && bank_settled(k)) {
      flush_pending(e, k, pl);
      pass_filter_settled(k, c);
      pass_output(e, c, out);
    } else {
      targets_of_chunk(e, c);
      if (next) {
        pass_inputs(in + CHUNK, next);
        next->ahead = true;
      }
      glide_chunk<kSimple>(e, k, pl, c, next, out, next != nullptr);
      e->targets_p = c->p[last];
    }
  }
  if (last_chunk) report_last_sample(e, c);
}

// A block that starts with every band settled (bands_settled: the block before found nothing
// to move, and any new target since would have cleared it) under a pedal that cannot move off
// its targets: every chunk takes the settled way, so the bank needs only its memories and one
// set of coefficients, and nothing of the glides is loaded, checked or stored. This is the
// common case of a standing pedal, whose cost is mostly the work around its filter loop.
template <bool kSimple>
void run_settled_chunks(Engine* e, const float* in, float* out, uint32_t n) {
  svf_bank bank;
  svf_bank_load_settled(&bank, e);
  // One function for the whole block, with the draws and the output inline, so that the
  // filter's memories stay in registers from one chunk to the next.
  settled_loop l = settled_loop_load(e, &bank);
  Chunk c;
  for (uint32_t at = 0; at < n; at += CHUNK) {
    c.n = n - at < CHUNK ? n - at : CHUNK;
    settled_loop_run<kSimple>(&l, &c, in + at, at == 0);
    env_phase_store<kSimple, false>(l.es, e, &c);
    settled_draws<kSimple>(e, l, &c);
    if (at + c.n == n) last_lfo_and_position(e, &c);
    output_of_chunk(e, &c, out + at);
  }
  memories_store(l.s, &bank);
  report_last_sample(e, &c);
  svf_bank_store_memories(&bank, e);
}

// The whole sample loop.
template <bool kSimple>
void run_chunks(Engine* e, const float* in, float* out, uint32_t n) {
  const float fixed_p = fixed_pedal(e);
  svf_bank bank;
  svf_bank_load(&bank, e);
  chunk_pipeline pl;
  pl.pending = nullptr;
  pl.pending_out = nullptr;
  pl.chunks[0].ahead = false;
  for (uint32_t at = 0, index = 0; at < n; at += CHUNK, index = index == 2 ? 0 : index + 1) {
    // Neither is the pending chunk, which is the third.
    Chunk* c = &pl.chunks[index];
    Chunk* next = nullptr;
    c->n = n - at < CHUNK ? n - at : CHUNK;
    if (at + c->n < n) {
      next = &pl.chunks[index == 2 ? 0 : index + 1];
      next->n = n - at - CHUNK < CHUNK ? n - at - CHUNK : CHUNK;
      next->ahead = false;
    }
    run_chunk<kSimple>(e, &bank, &pl, c, in + at, out + at, next == nullptr, fixed_p, next);
  }
  flush_pending(e, &bank, &pl);
  e->bands_settled = bank_settled(&bank) ? 1 : 0;
  svf_bank_store(&bank, e);
}

// Runs the block when it starts settled (run_settled_chunks) and returns true; false, having
// done nothing, otherwise. First, because it is the common case and needs no other check.
bool run_if_settled(Engine* e, const float* in, float* out, uint32_t n) {
  if (!(e->bands_settled && fixed_pedal(e) == e->targets_p)) return false;
  if (phase_in_simple_range(e)) {
    run_settled_chunks<true>(e, in, out, n);
  } else {
    run_settled_chunks<false>(e, in, out, n);
  }
  return true;
}

// A block that does not start settled.
void run_moving(Engine* e, const float* in, float* out, uint32_t n) {
  if (phase_in_simple_range(e)) {
    run_chunks<true>(e, in, out, n);
  } else {
    run_chunks<false>(e, in, out, n);
  }
}

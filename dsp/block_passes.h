// The fast sample loop of engine_process, as passes over chunks of a block. The sample loop of
// the reference path interleaves cheap serial recurrences with expensive pure functions of
// their results; here each kind runs on its own, so that the pure functions run across time in
// SIMD lanes and every serial recurrence is a short loop the processor can pipeline:
//
//   1. serial: the envelope detector and the LFO's phase;
//   2. several samples at a time: the LFO's wraps (with the random draws, in order), its shape
//      and the modulated pedal position;
//   3. several samples at a time: the three band targets of every sample (vocal_targets);
//   4. the glides of svf_update: cutoff and prewarp by a check that each lands on its target
//      (as they do while the pedal moves smoothly), by their recurrence from the first sample
//      that does not; the Q by its recurrence, bands in lanes. A recurrence runs as the branch
//      each band took before the chunk (landing, or the smoother's step alone), the exact step
//      beside it as a check, and again exactly where some lane took another branch;
//   5. across all lanes of the chunk: the coefficients, pure functions of the glided values
//      (the prewarp angles' sine and cosine, which need no Q, as steps inside the Q glides' loop);
//   6. serial, the three bands in lanes: the filter recurrence;
//   7. several samples at a time: the bands' weighted sum and, while the mix and bypass
//      smoothers stand still, the blend (one sample after another while they move).
// The serial passes run as a pipeline a chunk apart: the Q's glides of a chunk beside the
// filter of the chunk before it and pass 1 of the chunk after it, with the chunk's angles
// filling the time those recurrences wait on their latency (and its cutoff and prewarp glides
// too where none of them landed). While neither the envelope nor the LFO can move the pedal,
// every sample's pedal is the block's: a chunk whose bands glide then has its targets at once,
// and its own pass 1 runs in its glides' loop.
//
// Every value is computed by the reference's own single-precision operations in its order, so
// the output keeps its bits. Three facts make the split exact rather than approximate: the band
// targets are a pure function of the pedal position (a settings change marks them stale), each
// band's coefficients are pure functions of its smoothed values, which reset establishes and
// every glide keeps (the reference recomputes a coefficient exactly when its inputs move), and
// a landing check implies the snap that the glide's step would find (the proof is at
// pass_tuning_on_targets). Cheaper forms of a step are taken only under conditions checked
// once per block or chunk under which they give the same bits: the LFO phase in its usual
// range, prewarp angles below a quarter (no fraction, magnitude or sign needed), smoothers
// that stand still. A chunk whose pedal stands on the targets with every band settled skips
// passes 3 to 5; a block that starts so, the common case of a standing pedal, runs as one
// function whose filter memories stay in registers from chunk to chunk, and whose loop marks
// the LFO's wraps for the draws. The LFO's shape is only computed where an output needs it:
// with the LFO's gain at zero it adds a signed zero to the pedal, which changes no tuning, so
// only the block's last sample needs it, on scalars.
// [audio thread; realtime-safe]
#pragma once

#include <cstdint>

#include "engine.h"

// How the block passes are called. On Windows the two entry points take the System V
// convention, under which a callee may change every vector register and rsi and rdi: the
// sources behind them are compiled so that their own functions may too (see
// dsp/CMakeLists.txt), which lets the compiler keep the filter's recurrences in registers
// there as it does on Linux, where the Windows convention's ten preserved vector registers
// made it keep some on the stack. The caller, which follows the Windows convention, saves
// what it needs once per block.
#if defined(_WIN32) && defined(__x86_64__)
#define BLOCK_PASSES_CALL __attribute__((sysv_abi))
#else
#define BLOCK_PASSES_CALL
#endif

// Run the n > 0 samples of a block on the engine, after block_start; the same bits as the
// reference sample loop. The first runs on every x86-64 processor; the second only where
// cpu_has_avx2() is true. [audio thread; realtime-safe]
BLOCK_PASSES_CALL void block_passes_run_sse2(Engine* e, const float* in, float* out, uint32_t n);
BLOCK_PASSES_CALL void block_passes_run_avx2(Engine* e, const float* in, float* out, uint32_t n);

// True when the processor has AVX2 and the operating system saves its registers. Asks the
// processor itself (cpuid, xgetbv), which under a hypervisor may trap: call it only outside the
// audio path. [any non-audio thread]
bool cpu_has_avx2();

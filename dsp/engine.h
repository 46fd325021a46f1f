// The DSP engine: one plain record, embedded by value in every plug-in instance, and the free
// functions that run it. It holds no pointers, allocates nothing and never fails.
//
// How the pieces fit: params.h maps host values to plain values; engine_set_parameter takes
// plain values into the record; each block, engine_apply_transport takes the host's tempo and
// song position into the LFO, and engine_process follows the envelope (envelope.h), runs the
// LFO (lfo.h), sums both into the pedal position and runs the three formant band-passes
// (formant.h), then blends with the dry signal through the smoothed mix and bypass.
//
// Threads: every function here runs on one thread at a time; the adapters serialise state
// restores against processing with their own lock. The one exception: engine_process and
// engine_apply_transport never write values and sample_rate, so another thread may read
// those two while holding the lock under which the adapter calls engine_set_parameter and
// engine_set_sample_rate. No other field may be read from another thread. Processing functions are realtime-safe and
// rely on the caller having set flush-to-zero and denormals-are-zero.
#pragma once

#include <cstdint>

#include "params.h"
#include "smoothing.h"

// One formant band-pass: coefficients, smoothed tuning and its targets.
struct svf_coeffs {
  one_pole_coeffs smooth;  // glides of cutoff, prewarp (relative sticking) and Q (absolute)
  float cutoff_state;      // smoothed cutoff, Hz
  float q_state;           // smoothed Q
  float prewarp_state;     // smoothed prewarp frequency, Hz
  float t_k;               // pi / sample rate
  float prewarp_max;       // 0.499 * sample rate
  float kf;                // tan(pi * prewarp / fs) / prewarp
  float kbl;               // kf * cutoff_state
  float k;                 // 1 / q_state
  float hp_hb;             // k + kbl
  float hp_x;              // 1 / (1 + kbl * hp_hb)
  float cutoff;            // cutoff target, Hz
  float q;                 // Q target
  float prewarp_k;         // 1: prewarp at the cutoff itself
  float prewarp_freq;      // fixed prewarp frequency used when prewarp_k < 1, Hz
};

// One band's memories.
struct svf_state {
  float hp_z1;      // previous high-pass output
  float lp_z1;      // previous low-pass output
  float bp_z1;      // previous band-pass output
  float cutoff_z1;  // previous sample's smoothed cutoff, Hz
};

// A vocal setting: jaw, tongue, color, sex, age as fractions 0..1.
enum { VOCAL_JAW, VOCAL_TONGUE, VOCAL_COLOR, VOCAL_SEX, VOCAL_AGE, VOCAL_CONTROLS };

struct Engine {
  one_pole_coeffs env_coeffs;  // envelope follower: up from the attack, down from the release
  one_pole_coeffs inc_coeffs;  // smoothing of the LFO phase increment
  float inc;                   // current LFO phase increment, turns per sample
  float period;                // 1 / sample rate, s
  float inc_target;            // period * lfo_freq
  float lfo_freq;              // LFO frequency, Hz
  float lfo_freq_prev;         // lfo_freq when inc_target was last computed
  svf_coeffs bands[3];         // the three formant band-passes
  one_pole_coeffs mix_coeffs;  // mix smoother (50 ms)
  float mix_smoothed;          // smoothed mix fraction
  float mix_target;            // mix fraction
  one_pole_coeffs bypass_coeffs;  // bypass smoother (50 ms)
  float bypass_smoothed;          // smoothed wet gain
  float bypass_target;            // 1 active, 0 bypassed
  float position;                 // pedal position fraction
  float heel[VOCAL_CONTROLS];     // heel setting
  uint8_t mid_on;                 // 1 when the mid setting is used
  float mid[VOCAL_CONTROLS];      // mid setting
  float toe[VOCAL_CONTROLS];      // toe setting
  float env_on;                   // 1 or 0
  float env_depth;                // envelope amount * 0.5
  float lfo_on;                   // 1 or 0
  float lfo_depth;                // LFO amount * 0.005
  float lfo_bias;                 // bias fraction, -1..1
  float lfo_shape;                // waveform, 1..4
  float lfo_skew;                 // rise fraction of the cycle, 0.001..0.999
  float lfo_rise_k;               // fast_rcp(lfo_skew + lfo_skew), as lfo_tick computes it
  float lfo_fall_k;               // fast_rcp(2 - (lfo_skew + lfo_skew)), likewise
  uint8_t lfo_sync;               // 1 when the LFO follows the host tempo
  float lfo_free_rate;            // free-running rate, Hz
  int32_t lfo_sync_index;         // 0-based index into the tempo factor table
  float lfo_sync_offset;          // sync phase, turns [0, 1)
  float out_position;             // output 32: modulated position, percent
  float out_lfo_phase;            // output 33
  float out_lfo;                  // output 34
  float out_env;                  // output 35
  uint8_t rolling;                // host transport is rolling
  float tempo;                    // host tempo, BPM
  float speed;                    // host transport speed
  float rate_factor;              // factor on the synchronised LFO rate
  double sync_position;           // song position (quarter notes) awaiting re-phase; -1 none
  float env_level;                // envelope detector state
  float lfo_phase;                // LFO phase, turns [0, 1)
  float lfo_hold;                 // current sample-and-hold value
  svf_state band_states[3];       // the three filters' memories
  uint64_t rand_state;            // generator state
  float targets_p;                  // position the band targets were last set for; NaN: stale
  uint8_t bands_settled;            // 1 while every band sits on its targets
  uint8_t simd_path;                // EngineSimdPath engine_process runs; set by engine_init
  // Last, so that block processing, which never changes them, never writes them either:
  // a state thread may copy them under the adapter's lock while a block runs.
  float values[PARAM_INPUT_COUNT];  // plain value of every input as last set
  float sample_rate;                // Hz; 0 until set
};

// Host transport for one block, filled by the adapters. A field means something only while
// its valid bit is set.
enum TransportBit : uint32_t {
  TRANSPORT_ROLLING = 1u << 0,
  TRANSPORT_SPEED = 1u << 1,
  TRANSPORT_TEMPO = 1u << 2,
  TRANSPORT_POSITION = 1u << 3,
  TRANSPORT_BEAT = 1u << 4,
  TRANSPORT_NUMERATOR = 1u << 5,
  TRANSPORT_DENOMINATOR = 1u << 6,
  TRANSPORT_BAR = 1u << 7,
  TRANSPORT_BAR_BEAT = 1u << 8,
};

struct TransportInfo {
  uint32_t changed;      // fields whose value or validity changed this block (cleared per block)
  uint32_t valid;        // fields that hold a value
  uint8_t rolling;       // 0 or 1: playing
  float speed;           // transport speed (1 normal)
  float tempo;           // beats per minute
  double position;       // song position, quarter notes
  double beat;           // song position in beats of the denominator
  float numerator;       // beats per bar
  uint32_t denominator;  // beat unit
  uint64_t bar;          // bar number
  float bar_beat;        // beat within the bar
};

// The sample rates the engine accepts, Hz. The formant tunings and their prewarp limit are
// built for audio rates: far below 8 kHz the bands pile up against Nyquist and ring to huge
// peaks, and above 768 kHz no host runs. Both adapters refuse every other rate (NaN included),
// so the engine never sees one.
inline constexpr double ENGINE_MIN_SAMPLE_RATE_HZ = 8000.0;
inline constexpr double ENGINE_MAX_SAMPLE_RATE_HZ = 768000.0;

// True for a rate in [ENGINE_MIN_SAMPLE_RATE_HZ, ENGINE_MAX_SAMPLE_RATE_HZ]; false for NaN.
// [any thread; realtime-safe]
inline bool engine_sample_rate_supported(double fs) {
  return fs >= ENGINE_MIN_SAMPLE_RATE_HZ && fs <= ENGINE_MAX_SAMPLE_RATE_HZ;
}

// The instruction sets engine_process can run on: the same bits on each.
enum EngineSimdPath : uint8_t { ENGINE_SIMD_SSE2, ENGINE_SIMD_AVX2 };

// True when this processor runs the given path (SSE2 always). [any non-audio thread]
bool engine_simd_path_supported(uint8_t path);

// Sets the initial values: default smoother cutoffs, generator seed, band targets 1000 Hz,
// Q 0.5, the widest SIMD path the processor runs. Sets no parameter. [any non-audio thread]
void engine_init(Engine* e);

// Sets the 32 inputs to their defaults in index order, as a new instance starts.
// [any non-audio thread]
void engine_set_defaults(Engine* e);

// Sets the sample rate (Hz, > 0) and every coefficient that depends on it. [not realtime]
void engine_set_sample_rate(Engine* e, float fs);

// Returns every running state to rest; parameters, targets and the generator survive, except
// band targets left non-finite, which give way to the initial tuning. Requires the sample rate. [thread that processes, between blocks]
void engine_reset(Engine* e);

// Takes one conditioned plain value (params.h) for input 0..31; other indices are ignored.
// [thread that processes, between blocks; realtime-safe]
void engine_set_parameter(Engine* e, uint32_t index, float plain);

// Recomputes lfo_freq from the sync flag, rate, tempo and rate factor; a result that is not
// finite leaves it as it was. [realtime-safe]
void engine_update_lfo_freq(Engine* e);

// Takes the host transport into the engine: speed, rolling, tempo, the rate factor, the LFO
// frequency and, while rolling, a song position to re-phase at the next block. A speed that is
// not finite, a tempo that is not finite and positive, and an LFO frequency they would make
// overflow are ignored, keeping the previous values. [audio thread; realtime-safe]
void engine_apply_transport(Engine* e, const TransportInfo* t);

// Processes n mono samples (n may be 0); in and out may be the same buffer. Output fields
// hold the last sample's values afterwards. A sample that is not finite or whose magnitude is
// 2^64 or more is taken as silence, so it reaches no state and its output is silent too. [audio thread; realtime-safe]
void engine_process(Engine* e, const float* in, float* out, uint32_t n);

// The same block one sample at a time through the scalar functions of envelope.h, lfo.h and
// formant.h, the three bands one after another: the reference that engine_process, which runs
// the block as passes over chunks on its SIMD path (block_passes.h), is checked against, bit
// for bit. [audio thread; realtime-safe]
void engine_process_reference(Engine* e, const float* in, float* out, uint32_t n);

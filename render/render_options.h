// The offline renderer's command line: what to read, where to write, which parameter values
// and which transport the engine starts with. Parsing is separate from rendering so that
// every bad argument is reported before a single byte of the input is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/params.h"

// Sample encodings the output WAV can carry.
enum RenderFormat : uint32_t {
  RENDER_FORMAT_FLOAT = 0,  // 32-bit float: keeps the wet signal's peaks above full scale
  RENDER_FORMAT_PCM24,      // 24-bit integers, clipped at full scale
  RENDER_FORMAT_PCM16,      // 16-bit integers, clipped at full scale
};

struct RenderOptions {
  const char* in_path;   // input sound file, any format the sound file library reads
  const char* out_path;  // output WAV; written beside itself under a temporary name first
  RenderFormat format;   // output encoding
  bool help;             // --help: print the usage and do nothing else
  bool has_tempo;        // --tempo given
  double tempo;          // beats per minute, > 0 and finite as a float
  bool playing;          // --playing: the transport rolls from song position 0
  bool given[PARAM_INPUT_COUNT];    // true for every parameter set on the command line
  float values[PARAM_INPUT_COUNT];  // its conditioned plain value (meaningful when given)
  const char* text[PARAM_INPUT_COUNT];  // the value as typed, for warnings
  bool clamped[PARAM_INPUT_COUNT];      // the value was outside the parameter's range
  bool repeated[PARAM_INPUT_COUNT];     // the key was given more than once; the last counts
};

// Room for one error line; longer messages (the list of valid keys) are cut, never overrun.
enum : size_t { RENDER_ERROR_SIZE = 1024 };

// Parses argv[1..argc-1]. Returns 0 and fills *o, or -1 with a one-line message (no newline)
// in error. Values outside a parameter's range are clamped and only marked here, so that a
// bad command line gets its one error line and nothing else. [main thread]
int render_parse_args(int argc, char** argv, RenderOptions* o, char* error, size_t error_size);

// Writes one warning line to stderr for every clamped or repeated value of a parsed command
// line. [main thread]
void render_print_warnings(const RenderOptions* o);

// Writes the usage text with every parameter's key, range and default. [main thread]
void render_print_usage(const char* program);

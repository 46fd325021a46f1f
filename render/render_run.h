// Rendering a sound file through the engine, one engine per channel, started the way the
// VST3 processor starts its own so that a render matches what a host would play.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/engine.h"
#include "render/render_options.h"

// Frames per engine block: a typical host buffer. Block boundaries are where the engine takes
// new coefficients, so a render is reproducible only at a fixed block size.
enum : uint32_t { RENDER_BLOCK_FRAMES = 512 };

// The transport record the options describe: a valid tempo with --tempo; rolling at speed 1
// from song position 0 with --playing; nothing valid otherwise. [any thread]
TransportInfo render_transport(const RenderOptions* o);

// Readies one channel's engine at the given rate: init, the 32 defaults in index order, then
// the options' values in index order, the rate, reset. [main thread]
void render_engine_start(Engine* e, const RenderOptions* o, float sample_rate);

// Renders o->in_path into o->out_path. Returns 0, or -1 with a one-line message in error; on
// failure no output file is left behind and an existing one is untouched. [main thread]
int render_run(const RenderOptions* o, char* error, size_t error_size);

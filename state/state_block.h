// The plug-in's own state content, shared by every adapter: what a save writes into the
// info and parameters maps, and the checks a restore applies before anything changes.
//
// "info.map": "id" ("korvo-yawpa"), "version_major", "version_minor", "version_revision",
// "version_build" (int32), "format" ("vst3", "lv2" or "clap"), "platform" ("windows" or "linux",
// the platform that saved; nothing reads it) and "sample_rate" (float). "parameters.map":
// the 32 input parameters' state keys, each -> its plain value as a 4-byte float. Numbers
// are little-endian; texts carry no terminator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/state_archive.h"

// The plug-in id a restore insists on; the format that saved a block does not matter.
#define STATE_PLUGIN_ID "korvo-yawpa"

// Copies a save's maps point at; lives on the caller's stack until the block is built.
struct state_block_copies {
  float values[32];    // plain parameter values, index order
  float sample_rate;   // Hz; 0 before the first activation
  int32_t version[4];  // major, minor, revision, build
};

// Fills a->info and a->parameters (the 32 keys in index order) with pointers into *copies,
// after copying sample_rate and values into it. format is "vst3", "lv2" or "clap". a must have been
// through state_archive_init. Returns 0, or -1 with errno (ENOMEM, or EINVAL for a null
// format) when an insertion fails; the caller then calls state_archive_free.
// [any non-audio thread]
int state_block_fill(state_archive* a, state_block_copies* copies, const char* format,
                     float sample_rate, const float values[32]);

// Convenience for callers that need nothing in between: init, fill, build, free. Returns a
// malloc'd block (caller frees) and its size, or null with errno. [any non-audio thread]
uint8_t* state_block_save(const char* format, float sample_rate, const float values[32],
                          size_t* size);

// The acceptance on restore: load the block, check the id, check all 32 keys (present,
// 4 bytes, not NaN), and only then write the 32 raw stored floats to values_out; always frees
// what it loaded. Returns 0 accepted, -1 refused (errno: the loader's on a load failure,
// EINVAL for a failed check); on refusal values_out is untouched. It does not convert or
// clamp: each adapter applies its own restore conversion. [any non-audio thread]
int state_block_accept(const void* block, size_t size, float values_out[32]);

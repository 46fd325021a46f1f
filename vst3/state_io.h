// Moving a state block through the host's IBStream, and the state reader that the processor
// and the controller share to apply a restored block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vst3/vst3_stream.h"

// Reads the whole stream, from its first byte, into one heap buffer (free it). A stream of
// size 0 gives a null buffer and size 0. 0, or -1 when seeking or telling fails, memory runs
// out or a read delivers fewer bytes than asked for. [host main thread]
int read_whole_stream(Vst3Stream* stream, uint8_t** buffer, size_t* size);

// Writes size bytes at the stream's current position, in calls of at most 2^31 - 1 bytes.
// 0, or -1 at the first call that accepts fewer bytes than asked for. [host main thread]
int write_whole_stream(Vst3Stream* stream, const uint8_t* block, size_t size);

// Where the state reader applies a restored block's 32 values.
struct StateTarget {
  void* user_data;                                          // the object being restored
  void (*lock)(void* user_data);                            // once, before the values
  void (*unlock)(void* user_data);                          // once, after the 32 values
  void (*reserved)();                                       // always null, never called
  void (*set)(void* user_data, uint32_t index, float plain);  // one stored value, index 0..31
};

// Checks the block (the plug-in's id, all 32 parameters present as 4-byte non-NaN floats)
// and only then applies the 32 stored values through target: lock, set 0..31, unlock. 0, or
// -1 when the block is refused (nothing was applied). [host main thread]
int state_read(const StateTarget* target, const void* block, size_t size);

// read_whole_stream, then state_read on what it gave. 0, or -1 when either fails.
// [host main thread]
int state_read_stream(const StateTarget* target, Vst3Stream* stream);

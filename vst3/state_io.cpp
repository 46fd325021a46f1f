/*
 * Moves saved state between a host stream and memory in pieces an int32 count can hold, and hands
 * a loaded state to a StateTarget. Loading reads the whole stream, has the block accepted, and
 * only then takes the target's lock to set the 32 values. Functions return 0 on success and -1 on
 * failure.
 */
#include "vst3/state_io.h"

#include <cstdlib>

#include "state/state_block.h"

namespace {
constexpr int64_t kMaxCall = 0x7FFFFFFF;  // a stream call's byte count is an int32
}

// On success the caller owns the buffer and releases it with free. An empty stream also succeeds,
// giving a null buffer and size 0.
int read_whole_stream(Vst3Stream* stream, uint8_t** buffer, size_t* size) {
  const Vst3StreamTable* t = stream->table;
  int64_t length = 0;
  if (t->seek(stream, 0, VST3_SEEK_END, nullptr) != VST3_OK || t->tell(stream, &length) != VST3_OK ||
      t->seek(stream, 0, VST3_SEEK_SET, nullptr) != VST3_OK) {
    return -1;
  }
  *buffer = nullptr;
  *size = 0;
  if (length <= 0) return 0;
  if (static_cast<uint64_t>(length) > SIZE_MAX) return -1;
  uint8_t* data = static_cast<uint8_t*>(malloc(static_cast<size_t>(length)));
  if (!data) return -1;
  for (int64_t done = 0; done < length;) {
    // A length of 5000000000 is read as 2147483647, 2147483647 and 705032706 bytes.
    const int32_t ask = static_cast<int32_t>(length - done < kMaxCall ? length - done : kMaxCall);
    int32_t got = 0;
    // Only the delivered count matters: some hosts report success for a short read.
    t->read(stream, data + done, ask, &got);
    if (got != ask) {
      free(data);
      return -1;
    }
    done += got;
  }
  *buffer = data;
  *size = static_cast<size_t>(length);
  return 0;
}

int write_whole_stream(Vst3Stream* stream, const uint8_t* block, size_t size) {
  for (size_t done = 0; done < size;) {
    const int32_t ask = static_cast<int32_t>(size - done < static_cast<size_t>(kMaxCall) ? size - done : kMaxCall);
    int32_t written = 0;
    stream->table->write(stream, const_cast<uint8_t*>(block + done), ask, &written);
    // A short write ends the save; pieces already written stay in the stream.
    if (written != ask) return -1;
    done += static_cast<size_t>(written);
  }
  return 0;
}

int state_read(const StateTarget* target, const void* block, size_t size) {
  float values[32];
  // Parsing before locking keeps the lock short, and a rejected block leaves the target untouched.
  if (state_block_accept(block, size, values) != 0) return -1;
  target->lock(target->user_data);
  // One lock spans all 32 sets, so no other lock holder sees a half-restored set.
  for (uint32_t i = 0; i < 32; ++i) target->set(target->user_data, i, values[i]);
  target->unlock(target->user_data);
  return 0;
}

int state_read_stream(const StateTarget* target, Vst3Stream* stream) {
  uint8_t* buffer = nullptr;
  size_t size = 0;
  if (read_whole_stream(stream, &buffer, &size) != 0) return -1;
  const int read = state_read(target, buffer, size);
  free(buffer);
  return read;
}

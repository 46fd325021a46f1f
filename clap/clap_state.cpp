// The state extension: the same state block as the other formats (state/state_block.h),
// through the host's streams. Both calls arrive on the main thread, possibly while blocks run
// on the audio thread: a save reads the values the audio side published, a load stages its
// values for the audio side (clap_plugin.h). Building, parsing and stream traffic never touch
// the audio side.
#include <cstdlib>
#include <cstring>

#include "clap/clap_plugin.h"
#include "state/state_block.h"

namespace {

// A block is a few kilobytes; a stream that goes on far beyond is not one of ours, and is not
// read to the end of memory.
constexpr size_t kMaxStateBytes = size_t{16} << 20;

// Writes the whole block, however few bytes the host takes per call. A call that takes
// nothing, or reports more than it was given, ends the save as failed rather than looping.
bool write_all(const clap_ostream* stream, const uint8_t* block, size_t size) {
  for (size_t done = 0; done < size;) {
    const int64_t written = stream->write(stream, block + done, size - done);
    if (written <= 0 || static_cast<uint64_t>(written) > size - done) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// Reads the stream to its end into one heap buffer (free it), however few bytes the host gives
// per call. False on a read error, a count that lies (more than asked for), memory running out,
// or a stream longer than kMaxStateBytes.
bool read_all(const clap_istream* stream, uint8_t** out, size_t* out_size) {
  size_t size = 0, capacity = 0;
  uint8_t* buffer = nullptr;
  for (;;) {
    if (size == capacity) {
      const size_t grown = capacity ? capacity * 2 : 4096;
      uint8_t* bigger = grown <= kMaxStateBytes ? static_cast<uint8_t*>(realloc(buffer, grown)) : nullptr;
      if (!bigger) break;
      buffer = bigger;
      capacity = grown;
    }
    const int64_t got = stream->read(stream, buffer + size, capacity - size);
    if (got == 0) {
      *out = buffer;
      *out_size = size;
      return true;
    }
    if (got < 0 || static_cast<uint64_t>(got) > capacity - size) break;
    size += static_cast<size_t>(got);
  }
  free(buffer);
  return false;
}

// [main thread]
bool CLAP_ABI state_save(const clap_plugin* face, const clap_ostream* stream) {
  ClapPlugin* p = clap_plugin_from(face);
  CLAP_CHECK_MAIN_THREAD(p);
  if (!stream || !stream->write) return false;
  float values[PARAM_INPUT_COUNT];
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) values[i] = clap_plugin_shown_value(p, i);
  size_t size = 0;
  uint8_t* block = state_block_save("clap", p->sample_rate, values, &size);
  if (!block) return false;
  const bool written = write_all(stream, block, size);
  free(block);
  return written;
}

// [main thread] A refused block changes nothing. An accepted one is conditioned like a host
// value (toggles snap at 0.5, integers round, everything is clamped), published at once so that
// get_value and a save see it, and staged for the audio side; the host is told to read the new
// values.
bool CLAP_ABI state_load(const clap_plugin* face, const clap_istream* stream) {
  ClapPlugin* p = clap_plugin_from(face);
  CLAP_CHECK_MAIN_THREAD(p);
  if (!stream || !stream->read) return false;
  uint8_t* block = nullptr;
  size_t size = 0;
  if (!read_all(stream, &block, &size)) return false;
  float stored[PARAM_INPUT_COUNT];
  const int accepted = state_block_accept(block, size, stored);
  free(block);
  if (accepted != 0) return false;
  values_lock_acquire(&p->values_lock);
  for (uint32_t i = 0; i < PARAM_INPUT_COUNT; ++i) {
    p->staged_values[i] = static_cast<float>(param_condition(i, stored[i]));
    p->shown[i].store(p->staged_values[i], std::memory_order_relaxed);
  }
  p->reload_pending.store(true, std::memory_order_release);
  values_lock_release(&p->values_lock);
  if (p->host_params) p->host_params->rescan(p->host, CLAP_PARAM_RESCAN_VALUES);
  return true;
}

}  // namespace

const clap_plugin_state clap_yawpa_state = {state_save, state_load};

#include "platform/tests/mono_wav.h"

#include <sndfile.h>

bool mono_wav_read(const char* path, std::vector<float>* samples, int* rate) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path, SFM_READ, &info);
  if (!f) return false;
  samples->resize(static_cast<size_t>(info.frames));
  const bool ok = info.channels == 1 && sf_readf_float(f, samples->data(), info.frames) == info.frames;
  *rate = info.samplerate;
  sf_close(f);
  return ok;
}

bool mono_wav_write(const char* path, const std::vector<float>& samples, int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path, SFM_WRITE, &info);
  if (!f) return false;
  const auto frames = static_cast<sf_count_t>(samples.size());
  const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
  sf_close(f);
  return ok;
}

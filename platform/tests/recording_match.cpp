// Compares a recording of a real host's output with the signal it should be, for the tests
// whose host runs on its own clock: the recording starts at the frame the test began to play,
// so the host's delay shows as a lag, found here as the one (0 to MAX_LAG frames) at which the
// two agree best. They agree when the difference's energy, relative to the expected signal's,
// is at most TOLERANCE (an RMS ratio); "apart" asks the opposite, that no lag brings them that
// close, for the test that a processed signal is not the input passed through.
// usage: recording_match RECORDING.wav EXPECTED.wav MAX_LAG TOLERANCE [apart]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/tests/mono_wav.h"

namespace {

// The difference's RMS relative to the expected signal's, with the recording lag frames late.
double relative_error(const std::vector<float>& recording, const std::vector<float>& expected, size_t lag) {
  double difference = 0.0, energy = 0.0;
  for (size_t i = 0; i < expected.size(); ++i) {
    const double d = static_cast<double>(recording[lag + i]) - expected[i];
    difference += d * d;
    energy += static_cast<double>(expected[i]) * expected[i];
  }
  return std::sqrt(difference / energy);
}

}  // namespace

int main(int argc, char** argv) {
  const bool apart = argc == 6 && std::strcmp(argv[5], "apart") == 0;
  if (argc != 5 && !apart) {
    std::fprintf(stderr, "usage: recording_match RECORDING.wav EXPECTED.wav MAX_LAG TOLERANCE [apart]\n");
    return 2;
  }
  std::vector<float> recording, expected;
  int recording_rate = 0, expected_rate = 0;
  if (!mono_wav_read(argv[1], &recording, &recording_rate) || !mono_wav_read(argv[2], &expected, &expected_rate)) {
    std::fprintf(stderr, "recording_match: cannot read %s or %s as mono\n", argv[1], argv[2]);
    return 2;
  }
  const long max_lag = std::strtol(argv[3], nullptr, 10);
  const double tolerance = std::strtod(argv[4], nullptr);
  if (max_lag < 0 || !(tolerance > 0.0)) {
    std::fprintf(stderr, "recording_match: MAX_LAG must be a number of frames, TOLERANCE above 0\n");
    return 2;
  }
  if (recording_rate != expected_rate) {
    std::fprintf(stderr, "recording_match: the recording is at %d Hz, the expected signal at %d Hz\n", recording_rate,
                 expected_rate);
    return 1;
  }
  // A NaN would compare as neither close nor apart: the host must never put one out.
  for (size_t i = 0; i < recording.size(); ++i) {
    if (!std::isfinite(recording[i])) {
      std::fprintf(stderr, "recording_match: %s has %g at frame %zu\n", argv[1], recording[i], i);
      return 1;
    }
  }
  double energy = 0.0;
  for (float x : expected) energy += static_cast<double>(x) * x;
  if (!(energy > 0.0) || recording.size() < expected.size()) {
    std::fprintf(stderr, "recording_match: the expected signal is silent or longer than the recording\n");
    return 2;
  }

  const size_t last_lag = std::min(static_cast<size_t>(max_lag), recording.size() - expected.size());
  size_t best_lag = 0;
  double best = relative_error(recording, expected, 0);
  for (size_t lag = 1; lag <= last_lag; ++lag) {
    const double e = relative_error(recording, expected, lag);
    if (e < best) best = e, best_lag = lag;
  }
  const bool close = best <= tolerance;
  std::printf("%s: closest to %s %zu frames late, relative error %.3g (%s %.3g)\n", argv[1], argv[2], best_lag, best,
              close ? "within" : "beyond", tolerance);
  return close != apart ? 0 : 1;
}

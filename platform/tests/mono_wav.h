// Mono sound files for the checks that compare a real host's audio with the engine's: read
// whole into floats, written as 32-bit float WAV. [any thread; allocates, does I/O]
#pragma once

#include <vector>

// Reads the mono file at path; false when it cannot be opened, is not mono, or comes short.
bool mono_wav_read(const char* path, std::vector<float>* samples, int* rate);

// Writes samples at rate to path as a mono float WAV; false when any of it failed.
bool mono_wav_write(const char* path, const std::vector<float>& samples, int rate);

// What the CLAP fuzz targets share: the check that stops a run, and a host record that offers
// no extension (the plug-in must work without any).
#pragma once

#include "clap/clap_abi.h"

inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

inline const void* CLAP_ABI fuzz_host_no_extension(const clap_host*, const char*) { return nullptr; }
inline void CLAP_ABI fuzz_host_nothing(const clap_host*) {}
inline constexpr clap_host kFuzzHost = {CLAP_VERSION_VALUE, nullptr, "fuzz", "", "", "1", fuzz_host_no_extension,
                                        fuzz_host_nothing, fuzz_host_nothing, fuzz_host_nothing};

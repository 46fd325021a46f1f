#!/usr/bin/env bash
# Runs every test of every target: the Windows build under Wine, the Linux build (which also
# compares its outputs against the Windows binaries), the sanitizer builds and the fuzzers.
# Warnings are errors here. Usage: scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/setup.sh
export YAWPA_WERROR=ON

step() { printf '\n== %s\n' "$*"; }

configure_and_build() {  # preset [extra cmake args...]
  local preset=$1
  shift
  cmake --preset "$preset" "$@" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
}

run_ctest() {  # build dir [ctest args...]
  local dir=$1
  shift
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --no-tests=error "$@"
}

step "Windows x86-64 (tests under Wine)"
configure_and_build windows
run_ctest build/windows

step "Linux x86-64 (and comparisons with the Windows build)"
configure_and_build linux -DYAWPA_WINDOWS_BUILD_DIR="$root/build/windows"
run_ctest build/linux

step "Linux x86-64 with AddressSanitizer and UndefinedBehaviorSanitizer"
configure_and_build linux-asan
run_ctest build/linux-asan

step "Linux x86-64 with ThreadSanitizer (threading tests)"
configure_and_build linux-tsan
run_ctest build/linux-tsan -L threads --no-tests=ignore

if [ -f fuzz/CMakeLists.txt ]; then
  step "Fuzzing (libFuzzer, bounded time)"
  configure_and_build fuzz
  run_ctest build/fuzz
fi

step "All targets passed"

#!/usr/bin/env bash
# The editor's CPU and memory while a host sends its outputs: the Linux editor (the VST3 view
# at 700 by 677 in our X11 host, on an X server of its own) and the same page in Chromium.
# Three phases of SECONDS each: idle, still (four unchanged outputs at 30 Hz), busy (four
# moving outputs at 30 Hz). A benchmark, run by hand on a quiet machine, never by CTest.
# usage: bench/editor_cpu.sh [BUILD_DIR] [SECONDS]   (default build/linux, 20)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/linux}" && pwd)
seconds=${2:-20}
cmake --build "$build" --target editor_cpu yawpa_page >/dev/null
echo "CPU as a share of one core (utime + stime from /proc over each phase), $(nproc) cores"
bash "$here/../platform/tests/x11_run.sh" "$build/bench/editor_cpu" "$seconds"
node "$here/page_cpu.js" "$build/page/site" "$seconds"

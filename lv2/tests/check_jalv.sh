#!/usr/bin/env bash
# jalv.gtk3 (a real LV2 host, embedding X11 UIs through suil) opens the plug-in's UI: the page
# shows inside jalv's window, a screenshot of it is written, and when jalv quits its editor
# process ends too. Runs on the test's own X server (x11_run.sh) with a JACK server of its own
# on the dummy driver, so no sound card is needed.
# usage: check_jalv.sh LV2_FOLDER URI SNAP OUT_DIR
set -euo pipefail
lv2=$1 uri=$2 snap=$3 out=$4
mkdir -p "$out"
. "$(dirname "$0")/../../platform/tests/jack_dummy.sh"
jalv=
cleanup() {
  [ -z "$jalv" ] || stop_within "$jalv"
  jack_dummy_stop
}
trap cleanup EXIT
jack_dummy_start "$out/jackd.log"
LV2_PATH=$lv2 jalv.gtk3 "$uri" >"$out/jalv.log" 2>&1 &
jalv=$!
# jalv titles its window with the plug-in's name.
"$snap" Yawpa "$out/jalv.ppm" 30 || { echo "jalv did not show the page" >&2; tail -20 "$out/jalv.log" >&2; exit 1; }
editors=$(ps -o pid= --ppid "$jalv" | tr -d ' ')
[ -n "$editors" ] || { echo "no editor process under jalv" >&2; exit 1; }
kill "$jalv"
wait "$jalv" 2>/dev/null || true
jalv=
# Its editor process sees the socket close and goes.
for _ in $(seq 1 50); do
  alive=
  for pid in $editors; do [ -d "/proc/$pid" ] && alive=$pid; done
  [ -z "$alive" ] && break
  sleep 0.1
done
if [ -n "$alive" ]; then
  kill -9 $editors 2>/dev/null || true
  echo "the editor process outlived jalv" >&2
  exit 1
fi
echo "jalv showed the page; screenshot in $out/jalv.ppm"

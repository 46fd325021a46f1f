#!/usr/bin/env bash
# A MIDI pedal moves the plug-in in a real host: jalv's console runs it on a JACK server of
# its own (the dummy driver, no sound card), and a JACK MIDI client of ours plays an
# expression pedal into its events port: toe, then heel on the foot controller, then halfway
# in 14 bits. The position the engine uses (the mod_position output, which jalv's "monitors"
# command prints) must follow.
# usage: check_jalv_pedal.sh LV2_FOLDER URI JACK_PEDAL OUT_DIR
set -euo pipefail
lv2=$1 uri=$2 pedal=$3 out=$4
mkdir -p "$out"
. "$(dirname "$0")/../../platform/tests/jack_dummy.sh"
jalv=
cleanup() {
  exec 7>&- 2>/dev/null || true
  [ -z "$jalv" ] || stop_within "$jalv"
  jack_dummy_stop
}
trap cleanup EXIT
jack_dummy_start "$out/jackd.log"
# jalv's console reads its commands from a pipe that the script holds open, so it runs on.
rm -f "$out/commands"
mkfifo "$out/commands"
# Its output goes to a file, which stdio would fill in large blocks: line by line instead, so
# that each answer can be read as soon as it is given.
LV2_PATH=$lv2 stdbuf -oL -eL jalv -n yawpa -x -c position=50 "$uri" <"$out/commands" >"$out/jalv.log" 2>&1 &
jalv=$!
exec 7>"$out/commands"
for _ in $(seq 1 100); do
  jack_lsp 2>/dev/null | grep -qx 'yawpa:events' && break
  sleep 0.1
done
jack_lsp | grep -qx 'yawpa:events' || { echo "jalv has no MIDI input for the plug-in" >&2; cat "$out/jalv.log" >&2; exit 1; }

# Asks jalv for its outputs until the position output has settled on want.
settles_at() {  # want
  for _ in $(seq 1 50); do
    echo monitors >&7
    sleep 0.1
    last=$(grep -ao 'mod_position = [-0-9.]*' "$out/jalv.log" | tail -n1 | sed 's/^mod_position = //' || true)
    [ -n "$last" ] && awk -v v="$last" -v w="$1" 'BEGIN { exit !(v > w - 0.01 && v < w + 0.01) }' && return 0
  done
  echo "the position output is ${last:-unreported}, not $1" >&2
  tail -n 20 "$out/jalv.log" >&2
  return 1
}

"$pedal" yawpa:events 0:11:127
settles_at 100
"$pedal" yawpa:events 5:4:0
settles_at 0
"$pedal" yawpa:events 0:11:64 0:43:0
settles_at "$(awk 'BEGIN { printf "%.6f", 100 * 64 * 128 / 16383 }')"
echo "jalv follows the MIDI pedal: toe, heel, and halfway in 14 bits"

#!/usr/bin/env bash
# The Yawpa demo: synthesises a short phrase (a plucked sawtooth bass line and a vocal-like
# pulse buzz), runs it through the plug-in twice, once with the pedal swept by the LFO and
# once by the envelope follower, and draws a spectrogram of dry against wet.
#
#   scripts/demo.sh [BUILD_DIR]     (default build/linux; nothing is rebuilt)
#
# The plug-in runs in a real LV2 host (lv2apply) from BUILD_DIR/bundles/lv2/korvo-yawpa.lv2. A
# build without that bundle falls back to the offline renderer, BUILD_DIR/render/yawpa-render,
# which runs the same engine. Everything is written to demo/ at the repository root.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build/linux}
# A relative build folder is taken from the current folder when it exists there, else from
# the repository root, so the script works from anywhere.
[ -d "$build" ] || build="$repo/$build"
build=$(cd "$build" 2>/dev/null && pwd) || {
  echo "demo: no build folder '${1:-build/linux}'; build first: cmake --preset linux && cmake --build --preset linux" >&2
  exit 1
}
out="$repo/demo"
rate=48000

command -v sox >/dev/null || { echo "demo: sox is missing; run scripts/setup.sh" >&2; exit 1; }

# --- Which engine: the LV2 bundle in a real host, or the renderer -------------------------
bundles="$build/bundles/lv2"
bundle="$bundles/korvo-yawpa.lv2"
# The plug-in URI is a build setting; read it from the build's cache, not from a copy here.
uri=$(sed -n 's/^YAWPA_LV2_URI:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
[ -n "$uri" ] || uri="https://korvo.digital/plugins/yawpa"
renderer="$build/render/yawpa-render"

if [ -f "$bundle/manifest.ttl" ]; then
  command -v lv2apply >/dev/null || { echo "demo: lv2apply is missing; run scripts/setup.sh" >&2; exit 1; }
  engine=lv2
  echo "demo: rendering through the LV2 plug-in <$uri> in lv2apply ($bundle)"
elif [ -x "$renderer" ]; then
  engine=render
  echo "demo: no LV2 bundle at $bundle; rendering with $renderer instead"
else
  echo "demo: neither $bundle nor $renderer exists; build first: cmake --build --preset linux" >&2
  exit 1
fi

# render IN OUT key=value ...: the same plain values through either engine (LV2 control
# ports carry plain values under the state keys' names). lv2apply offers the plug-in no URID
# map, so the plug-in logs "Missing feature <...urid#map>" once per run and works without
# host transport and state, which this demo does not use.
render() {
  local in=$1 dst=$2
  shift 2
  if [ "$engine" = lv2 ]; then
    local controls=() kv
    for kv in "$@"; do controls+=(-c "${kv%%=*}" "${kv#*=}"); done
    LV2_PATH="$bundles" lv2apply -i "$in" -o "$dst" "${controls[@]}" "$uri"
  else
    "$renderer" "$in" "$dst" "$@"
  fi
}

mkdir -p "$out"
work=$(mktemp -d "$out/.work.XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- The dry phrase ----------------------------------------------------------------------
# Eight seconds at 120 BPM: a bass line of plucked sawtooth eighth notes, and from bar 2 a
# pulse buzz at voice pitch (a glottal-like narrow pulse with a 5.5 Hz tremolo) that swells
# in and out. The plucks give the envelope follower something to follow.
synth() { sox -n -r "$rate" -c 1 -b 32 -e float "$@"; }
notes=(E1 E1 E2 E1 G1 A1 E1 D2  E1 E1 E2 E1 B1 A1 G1 D1)
parts=()
for bar in 1 2; do
  for i in "${!notes[@]}"; do
    f="$work/bass-$bar-$i.wav"
    synth "$f" synth 0.25 sawtooth "${notes[$i]}" fade h 0.004 0.25 0.22 gain -14
    parts+=("$f")
  done
done
sox "${parts[@]}" "$work/bass.wav"
synth "$work/buzz.wav" synth 6 square G3 0 0 12 tremolo 5.5 30 fade h 1.5 6 1.5 gain -24 pad 2
sox -m "$work/bass.wav" "$work/buzz.wav" -b 32 -e float "$out/dry.wav"

# --- The two sweeps -----------------------------------------------------------------------
# The LFO: a slow sine from heel to toe and back, around the middle of the pedal.
render "$out/dry.wav" "$out/wet-lfo.wav" position=50 lfo_on=1 lfo_waveform=1 lfo_free_rate=0.5 lfo_amount=100
# The envelope: the pedal rests at the heel and each pluck kicks it toward the toe. The
# follower moves the pedal by level x amount / 2, so the phrase's 0.1 peaks need only a small
# amount; the short release lets the pedal fall back between plucks.
render "$out/dry.wav" "$out/wet-envelope.wav" position=0 env_on=1 env_amount=20 env_attack=2 env_release=40

# --- The picture --------------------------------------------------------------------------
# Three rows, top to bottom: dry, LFO sweep, envelope sweep. Each row is normalised on its
# own (the wet signal is far louder than the dry one) and shown up to 6 kHz, where the
# formants live.
for name in dry wet-lfo wet-envelope; do
  sox -V1 "$out/$name.wav" -b 32 -e float "$work/$name-view.wav" rate 12k norm -1
done
sox -M "$work/dry-view.wav" "$work/wet-lfo-view.wav" "$work/wet-envelope-view.wav" "$work/view.wav"
sox -V1 "$work/view.wav" -n spectrogram -x 1200 -Y 1500 -z 80 \
  -t "Yawpa demo: dry (top), LFO sweep (middle), envelope sweep (bottom)" \
  -c "$engine" -o "$out/spectrogram.png"

echo "demo: wrote"
for f in dry.wav wet-lfo.wav wet-envelope.wav spectrogram.png; do echo "  $out/$f"; done

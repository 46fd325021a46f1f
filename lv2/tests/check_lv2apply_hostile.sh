#!/usr/bin/env bash
# lv2apply as a careless user drives it: values that are not numbers or are infinite on the
# control ports, and input files at sample rates the plug-in is not built for. A NaN keeps the
# port's previous value (here the default), an infinity is clamped, and both renderings must
# be the engine's own; a refused rate must fail with the plug-in's reason.
# usage: check_lv2apply_hostile.sh BUNDLES_DIR URI ENGINE_CHECK WORK_DIR
set -eu
bundles=$(cd "$1" && pwd) uri=$2 engine_check=$3 work=$4
mkdir -p "$work"
apply() { LV2_PATH=$bundles lv2apply "$@" "$uri"; }
signal() {  # rate file
  sox -q -n -r "$1" -c 1 -b 32 -e floating-point "$2" synth 0.5 sawtooth 110 synth 0.5 whitenoise amod 5 vol 0.3
}

in=$work/in.wav out=$work/out.wav
signal 48000 "$in"
rm -f "$out"
apply -i "$in" -o "$out" -c position nan -c mix nan -c heel_jaw nan -c toe_tongue nan -c lfo_on 1 \
  -c lfo_amount nan -c lfo_bias nan -c lfo_skew nan -c lfo_free_rate nan -c lfo_sync_phase nan \
  -c env_on 1 -c env_amount nan -c env_attack nan -c env_release nan
"$engine_check" "$in" "$out" lfo_on=1 env_on=1

rm -f "$out"
apply -i "$in" -o "$out" -c position -inf -c mix inf -c lfo_on 1 -c lfo_free_rate inf -c env_on 1 -c env_release -inf
"$engine_check" "$in" "$out" position=0 mix=100 lfo_on=1 lfo_free_rate=20 env_on=1 env_release=1

# The lowest rate accepted, and one below it.
signal 8000 "$work/in8k.wav"
rm -f "$out"
apply -i "$work/in8k.wav" -o "$out" -c lfo_on 1 -c env_on 1
"$engine_check" "$work/in8k.wav" "$out" lfo_on=1 env_on=1

signal 4000 "$work/in4k.wav"
if apply -i "$work/in4k.wav" -o "$work/out4k.wav" 2>"$work/refused.txt"; then
  echo "lv2apply rendered a 4 kHz file; the plug-in should have refused the rate" >&2
  exit 1
fi
grep -q "Sample rate 4000 Hz is not supported (8000 to 768000 Hz)" "$work/refused.txt" || {
  echo "no reason for the refusal; lv2apply said:" >&2
  cat "$work/refused.txt" >&2
  exit 1
}
echo "hostile values and rates handled"

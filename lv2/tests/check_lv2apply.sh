#!/usr/bin/env bash
# The demo's path: lv2apply, a real LV2 host, finds the bundle through LV2_PATH and renders a
# file with parameters set by port symbol; the result must be our engine's, sample for sample.
# usage: check_lv2apply.sh BUNDLES_DIR URI ENGINE_CHECK WORK_DIR
set -eu
bundles=$(cd "$1" && pwd) uri=$2 engine_check=$3 work=$4
mkdir -p "$work"
in=$work/in.wav out=$work/out.wav
# One second of a sawtooth with noise on it, 32-bit float.
sox -q -n -r 48000 -c 1 -b 32 -e floating-point "$in" synth 1 sawtooth 110 synth 1 whitenoise amod 5 vol 0.3
rm -f "$out"
LV2_PATH=$bundles lv2apply -i "$in" -o "$out" -c position 30 -c mix 80 -c mid_on 1 -c lfo_on 1 \
  -c lfo_free_rate 3.5 -c env_on 1 -c env_amount -40 -c enabled 1 "$uri"
"$engine_check" "$in" "$out" position=30 mix=80 mid_on=1 lfo_on=1 lfo_free_rate=3.5 env_on=1 env_amount=-40

#!/usr/bin/env bash
# Qtractor, a real host, runs the plug-in on live input (qtractor_render.sh: its own X server,
# its own JACK server, no person): the wah's track must put out what our engine makes of the
# same input with the same values, the track whose plug-in is bypassed the input itself, and
# Qtractor must have loaded the plug-in's binary from where the build put it. One check for
# each format Qtractor hosts.
# usage: check_qtractor.sh TYPE FOLDER FILE QTRACTOR_RENDER TOOLS_DIR YAWPA_RENDER STATE_BLOCK_WRITE OUT_DIR
#   LV2:  FOLDER is the folder of bundles, FILE the plug-in's URI
#   CLAP: FOLDER is the folder of the .clap file, FILE its path; the tracks' values also go in
#         as the plug-in's saved state (STATE_BLOCK_WRITE writes it), as Qtractor restores a
#         CLAP plug-in's values from that alone
set -euo pipefail
command -v qtractor >/dev/null || { echo "qtractor is not installed (scripts/setup.sh installs it): skipped"; exit 77; }
type=$1 folder=$(cd "$2" && pwd) file=$3 qtractor_render=$4 tools=$5 yawpa_render=$6 state_block_write=$7 out=$8
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Qtractor's sessions number the parameters: LV2 ones by port index, read here from the
# bundle by symbol, with the engine's bypass as the port that says "enabled"; CLAP ones in the
# order the plug-in lists them, which is the engine's parameter table's, as the renderer's
# help prints it.
case $type in
  LV2)
    LV2_PATH=$folder lv2info "$file" >"$out/parameters.txt"
    numbered() {  # key value
      local symbol=$1 value=$2
      [ "$symbol" != bypass ] || symbol=enabled value=$((1 - value))
      awk -v s="$symbol" -v v="$value" '/^\tPort [0-9]+:/ { n = $2; sub(":", "", n) }
        $1 == "Symbol:" && $2 == s { print n "=" v; f = 1 } END { exit !f }' "$out/parameters.txt"
    }
    ;;
  CLAP)
    "$yawpa_render" --help | awk '/^Parameters/ { p = 1; next } p && /^  [a-z]/ { print $1 }' >"$out/parameters.txt"
    numbered() {  # key value
      awk -v k="$1" -v v="$2" '$1 == k { print NR - 1 "=" v; f = 1 } END { exit !f }' "$out/parameters.txt"
    }
    ;;
  *) echo "check_qtractor: no plug-in type $type" >&2; exit 2 ;;
esac
# A track's settings (the engine's keys) in Qtractor's numbers.
as_numbered() {
  local pair words=()
  for pair in "$@"; do
    words+=("$(numbered "${pair%%=*}" "${pair#*=}")") || { echo "no parameter ${pair%%=*} in the plug-in" >&2; return 1; }
  done
  echo "${words[*]}"
}

# One second of a sawtooth with noise on it, 32-bit float, at the JACK server's rate.
signal=$out/in.wav
sox -V1 -n -r 48000 -c 1 -b 32 -e floating-point "$signal" synth 1 sawtooth 110 synth 1 whitenoise amod 5 vol 0.3
# Values away from the defaults, with the envelope moving the bands; no LFO, whose phase
# would depend on when Qtractor started the plug-in.
wah=(position=30 mix=80 mid_on=1 toe_color=20 env_on=1 env_amount=-40 env_attack=20)
wah_track=$(as_numbered "${wah[@]}" bypass=0)
bypassed_track=$(as_numbered "${wah[@]}" bypass=1)
if [ "$type" = CLAP ]; then
  "$state_block_write" clap 48000 "$out/wah.state" "${wah[@]}" bypass=0
  "$state_block_write" clap 48000 "$out/bypassed.state" "${wah[@]}" bypass=1
  wah_track+=" state=$out/wah.state" bypassed_track+=" state=$out/bypassed.state"
fi
bash "$qtractor_render" "$out/render" "$tools" "$signal" "$type" "$folder" "$file" 0 Yawpa \
  "wah $wah_track" "bypassed $bypassed_track"

grep -qF "$folder/" "$out/render/loaded.txt" || { echo "Qtractor did not load the plug-in from $folder" >&2; exit 1; }

# The engine on the same input, after half a second of silence: Qtractor ran the plug-in on
# silence before the input came, so its smoothers had settled on the values, as they have here.
sox -V1 "$signal" "$out/padded.wav" pad 0.5 0
"$yawpa_render" "$out/padded.wav" "$out/engine_padded.wav" "${wah[@]}" >/dev/null
sox -V1 "$out/engine_padded.wav" "$out/engine.wav" trim 24000s
# Equal within rounding: Qtractor's cycles split the input where the engine's single pass
# does not (both formats measure 2e-7). A plug-in that glided to its values from the defaults
# instead of starting on them is some ten times this far off (its mix settles short), and a
# setting one step away (position 31 for 30) some 600 times.
"$tools/recording_match" "$out/render/wah.wav" "$out/engine.wav" 2048 1e-5
# The wah is no pass-through,
"$tools/recording_match" "$out/render/wah.wav" "$signal" 2048 0.1 apart
# and with the plug-in bypassed its track passes the input on untouched, bit for bit (a bypass
# still fading in from the defaults leaves 4e-7).
"$tools/recording_match" "$out/render/bypassed.wav" "$signal" 2048 1e-12
echo "Qtractor ran the $type plug-in: the wah's track is the engine's, the bypassed track the input"

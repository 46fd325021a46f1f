#!/usr/bin/env bash
# Renders a sound file through a plug-in in Qtractor, a real host as musicians run it, with no
# person: Qtractor on an X server of its own (xvfb.sh), with a JACK server of its own on the
# dummy driver (jack_dummy.sh) and its settings in a home folder of the run's, opens a session
# written here. Each track of it holds one instance of the plug-in with the parameter values
# given, on a mono bus of its own, monitored, so that what comes in passes through the plug-in
# and out while the transport stands still. A JACK client of ours (jack_render) plays the file
# into every track's bus, after half a second of silence (Qtractor runs a CLAP plug-in only
# once its track's input is connected: the silence keeps the file clear of that moment), and
# records every bus's output.
#
# usage: qtractor_render.sh OUT_DIR TOOLS_DIR SIGNAL.wav TYPE FOLDER FILE INDEX LABEL TRACK...
#   TOOLS_DIR  holds jack_render and libyawpa_alsa_seq_standin.so
#   TYPE       LV2 or CLAP, as Qtractor names the plug-in's format in its sessions
#   FOLDER     where Qtractor finds the plug-in: a folder of LV2 bundles, or the CLAP file's folder
#   FILE       what Qtractor loads it by: the LV2 URI, or the CLAP file's path
#   INDEX      which plug-in of the file (0 for an LV2 URI)
#   LABEL      the plug-in's name as Qtractor lists it
#   TRACK      "NAME PARAM=VALUE... [state=FILE]" with Qtractor's parameter numbers (LV2: port
#              indices; CLAP: the plug-in's order), and for CLAP the plug-in's saved state, which
#              is what Qtractor restores a CLAP plug-in's values from (it leaves them at their
#              defaults otherwise)
# Writes into OUT_DIR: NAME.wav for each track (from the frame the file began to play on, with
# a tenth of a second more for the host's delay), session.qtr, qtractor.log (its messages),
# qtractor.out (its console) and loaded.txt (the files mapped into Qtractor while it rendered,
# to show which binary it loaded). Returns 1 when any step fails, having ended every process
# it started.
set -euo pipefail
out=$1 tools=$2 signal=$3 type=$4 folder=$5 file=$6 index=$7 label=$8
shift 8
[[ $index =~ ^[0-9]+$ ]] || { echo "qtractor_render: not a plug-in index: $index" >&2; exit 2; }
[ $# -gt 0 ] || { echo "qtractor_render: no track given" >&2; exit 2; }
here=$(dirname "$0")
. "$here/xvfb.sh"
. "$here/jack_dummy.sh"

mkdir -p "$out"
out=$(cd "$out" && pwd)
# Search paths relative to here would mean nothing to Qtractor (lilv rejects them).
folder=$(cd "$folder" && pwd)
rm -f "$out"/*.wav "$out/qtractor.log" "$out/loaded.txt"
qtractor=
xvfb_pid=
cleanup() {
  [ -z "$qtractor" ] || stop_within "$qtractor"
  jack_dummy_stop
  [ -z "$xvfb_pid" ] || stop_within "$xvfb_pid"
}
trap cleanup EXIT
# A run ended from outside (a test's time limit) still ends its processes.
trap 'exit 143' TERM INT

# Text for the session's XML: a path may hold what XML reserves.
xml_text() {
  local t=${1//&/&amp;}
  t=${t//</&lt;}
  printf '%s' "${t//>/&gt;}"
}

# The parameter list of a track in the session's form (checked as given, below).
params_xml() {
  local pair
  for pair in "$@"; do printf '      <param index="%s">%s</param>\n' "${pair%%=*}" "${pair#*=}"; done
}

# A mono bus per track, in and out, connected to nothing: our client connects itself.
bus_xml() {
  cat <<EOF
   <audio-bus mode="duplex" name="$1">
    <monitor>0</monitor>
    <channels>1</channels>
    <auto-connect>0</auto-connect>
   </audio-bus>
EOF
}

# A CLAP plug-in's saved state as Qtractor keeps it: compressed as Qt compresses (the length,
# 4 bytes big-endian, then a zlib stream), in base64.
state_xml() {
  [ -n "$1" ] || return 0
  printf '     <configs>\n      <config key="state">'
  python3 -c 'import base64, sys, zlib
data = open(sys.argv[1], "rb").read()
print(base64.b64encode(len(data).to_bytes(4, "big") + zlib.compress(data)).decode(), end="")' "$1"
  printf '</config>\n     </configs>\n'
}

# The track on its bus, monitored, with the plug-in in its chain, switched on.
track_xml() {
  local name=$1 state=$2
  shift 2
  cat <<EOF
  <track type="audio" name="$name">
   <properties>
    <input-bus>$name</input-bus>
    <output-bus>$name</output-bus>
   </properties>
   <state>
    <mute>0</mute>
    <solo>0</solo>
    <record>0</record>
    <monitor>1</monitor>
    <gain>1</gain>
    <panning>0</panning>
   </state>
   <plugins>
    <plugin type="$type">
     <filename>$(xml_text "$file")</filename>
     <index>$index</index>
     <label>$(xml_text "$label")</label>
     <activated>1</activated>
$(state_xml "$state")
     <params>
$(params_xml "$@")
     </params>
    </plugin>
   </plugins>
  </track>
EOF
}

xvfb_start "$out" 1024x768x24
jack_dummy_start "$out/jackd.log"
jack_lsp >/dev/null 2>&1 || { echo "qtractor_render: the JACK server did not start" >&2; cat "$out/jackd.log" >&2; exit 1; }
# The session's rate is the server's: Qtractor warns about any other.
rate=$(jack_samplerate)

names=()
buses= tracks=
for spec in "$@"; do
  read -r -a words <<<"$spec"
  name=${words[0]}
  [[ $name =~ ^[A-Za-z][A-Za-z0-9_]*$ ]] || { echo "qtractor_render: not a track name: $name" >&2; exit 2; }
  state= params=()
  for pair in "${words[@]:1}"; do
    if [[ $pair == state=* ]]; then
      state=${pair#state=}
      [ -f "$state" ] || { echo "qtractor_render: no state file $state" >&2; exit 2; }
      continue
    fi
    [[ $pair =~ ^[0-9]+=[-+]?[0-9.]+([eE][-+]?[0-9]+)?$ ]] || { echo "qtractor_render: not PARAM=VALUE: $pair" >&2; exit 2; }
    params+=("$pair")
  done
  names+=("$name")
  buses+=$(bus_xml "$name")$'\n'
  tracks+=$(track_xml "$name" "$state" "${params[@]}")$'\n'
done

# The Master bus stays, as every session has one, but unconnected; transport and tempo as a
# new session's, Qtractor's transport not following JACK's, so nothing starts to play.
session=$out/session.qtr
cat >"$session" <<EOF
<!DOCTYPE qtractorSession>
<session version="Qtractor 0.9.31" name="render">
 <properties>
  <directory>$(xml_text "$out")</directory>
  <sample-rate>$rate</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <devices>
  <audio-engine>
   <audio-control>
    <transport-mode>none</transport-mode>
    <timebase>0</timebase>
   </audio-control>
   <audio-bus mode="duplex" name="Master">
    <monitor>0</monitor>
    <channels>2</channels>
    <auto-connect>0</auto-connect>
   </audio-bus>
$buses  </audio-engine>
 </devices>
 <tracks>
$tracks </tracks>
</session>
EOF

# Qtractor's settings, in a home of the run's: its messages logged to a file, no autosave,
# no plug-in editor opened on load (the render needs none), nothing connected by itself, and
# CLAP plug-ins searched in FOLDER (LV2 ones through LV2_PATH, which it honours).
home=$out/home
rm -rf "$home"
mkdir -p "$home/.config/rncbc.org" "$home/runtime"
chmod 700 "$home/runtime"
clap_paths=@Invalid\(\)
[ "$type" != CLAP ] || clap_paths=$folder
cat >"$home/.config/rncbc.org/Qtractor.conf" <<EOF
[AutoSave]
Enabled=false

[Options]
Logging\\MessagesLog=true
Logging\\MessagesLogPath=$out/qtractor.log
Display\\StdoutCapture=false
Audio\\MasterAutoConnect=false
Audio\\MetroAutoConnect=false
Audio\\PlayerAutoConnect=false
Transport\\TransportMode=0

[Plugins]
OpenEditor=false
ClapPaths=$clap_paths

[Program]
Version=0.9.31
EOF
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share
export XDG_RUNTIME_DIR=$home/runtime
case $type in
  LV2) export LV2_PATH=$folder ;;
  CLAP) export CLAP_PATH=$folder ;;
  *) echo "qtractor_render: no plug-in type $type" >&2; exit 2 ;;
esac

# The kernels these tests run on have no sound drivers, so no ALSA sequencer, without which
# Qtractor starts neither its MIDI nor its audio engine: it gets an empty one of ours.
LD_PRELOAD=$tools/libyawpa_alsa_seq_standin.so qtractor "$session" >"$out/qtractor.out" 2>&1 </dev/null &
qtractor=$!

# Ready once the session is open (the log says so after reading every track) and every bus's
# ports are there.
ready() {
  grep -qF "Open session: \"$session\"" "$out/qtractor.log" 2>/dev/null || return 1
  local ports name
  ports=$(jack_lsp 2>/dev/null) || return 1
  for name in "${names[@]}"; do
    grep -qx "Qtractor:$name/in_1" <<<"$ports" && grep -qx "Qtractor:$name/out_1" <<<"$ports" || return 1
  done
}
for _ in $(seq 1 300); do
  ready && break
  kill -0 "$qtractor" 2>/dev/null || break
  sleep 0.1
done
if ! ready; then
  echo "qtractor_render: Qtractor did not open the session with every track's ports" >&2
  tail -n 20 "$out/qtractor.log" "$out/qtractor.out" >&2 || true
  exit 1
fi

routes=()
for name in "${names[@]}"; do
  routes+=("Qtractor:$name/in_1" "Qtractor:$name/out_1" "$out/$name.wav")
done
"$tools/jack_render" "$signal" 24000 4800 "${routes[@]}"
cp "/proc/$qtractor/maps" "$out/loaded.txt"
kill -0 "$qtractor" 2>/dev/null || { echo "qtractor_render: Qtractor ended while rendering" >&2; exit 1; }

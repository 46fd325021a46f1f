#!/usr/bin/env bash
# Archives one built tree with scripts/package.sh, unpacks the archive into an empty folder
# and loads both plug-ins from there: the VST3 module through our VST3 test host, the LV2
# bundle through lilv (Linux: lv2info finds it, lv2apply renders through it) or through our
# loader of the bundle (Windows, under Wine, which has no lilv).
# usage: check_package.sh BUILD_DIR WORK_DIR VST3_CHECK LV2_CHECK URI [EMULATOR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 work=$2 vst3_check=$3 lv2_check=$4 uri=$5 emulator=${6:-}

rm -rf "$work"
mkdir -p "$work/out" "$work/unpacked"
archive=$(bash "$root/scripts/package.sh" "$build" "$work/out")
(cd "$work/unpacked" && cmake -E tar xf "$archive")

# One top folder holding exactly the two bundles and the note.
top=$(ls "$work/unpacked")
[ "$(echo "$top" | wc -l)" -eq 1 ] || { echo "more than one top folder: $top" >&2; exit 1; }
dir=$work/unpacked/$top
[ "$(cd "$dir" && ls | tr '\n' ' ')" = "INSTALL.txt korvo-yawpa.lv2 korvo-yawpa.vst3 " ] ||
  { echo "unexpected contents: $(ls "$dir")" >&2; exit 1; }
grep -q "korvo-yawpa.vst3" "$dir/INSTALL.txt"
# The editor's page travels in both bundles, where the editor looks for it.
for page in korvo-yawpa.vst3/Contents/Resources/index.html korvo-yawpa.lv2/index.html; do
  [ -s "$dir/$page" ] || { echo "the archive has no $page" >&2; exit 1; }
done
# On Linux the editor process travels beside both binaries, runnable.
if [ -z "$emulator" ]; then
  for editor in korvo-yawpa.vst3/Contents/x86_64-linux/yawpa-editor korvo-yawpa.lv2/yawpa-editor; do
    [ -x "$dir/$editor" ] || { echo "the archive has no runnable $editor" >&2; exit 1; }
  done
fi

# Windows programs get Windows paths: Wine maps the Unix root to drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

if [ -n "$emulator" ]; then
  case $archive in *windows-x86_64.zip) ;; *) echo "not a Windows archive: $archive" >&2; exit 1 ;; esac
  "$emulator" "$vst3_check" "$(windows_path "$dir/korvo-yawpa.vst3/Contents/x86_64-win/korvo-yawpa.vst3")"
  "$emulator" "$lv2_check" "$(windows_path "$dir/korvo-yawpa.lv2")"
else
  case $archive in *linux-x86_64.tar.gz) ;; *) echo "not a Linux archive: $archive" >&2; exit 1 ;; esac
  "$vst3_check" "$dir/korvo-yawpa.vst3/Contents/x86_64-linux/korvo-yawpa.so"
  # Read whole before searching: grep -q would stop reading early, and lv2info's broken pipe
  # would fail the pipeline. lilv's complaints about the folder's other entries go to the log.
  info=$(LV2_PATH=$dir lv2info "$uri" 2>"$work/lv2info.log")
  case $info in *"$dir/korvo-yawpa.lv2/korvo-yawpa.so"*) ;;
    *) echo "lilv does not find the plug-in in $dir" >&2; cat "$work/lv2info.log" >&2; exit 1 ;;
  esac
  sox -q -n -r 48000 -c 1 -b 32 -e floating-point "$work/in.wav" synth 0.5 sawtooth 110
  LV2_PATH=$dir lv2apply -i "$work/in.wav" -o "$work/out.wav" -c position 30 "$uri"
  [ -s "$work/out.wav" ] || { echo "lv2apply wrote nothing" >&2; exit 1; }
  ! cmp -s "$work/in.wav" "$work/out.wav" || { echo "lv2apply left the sound unchanged" >&2; exit 1; }
  echo "lilv loads and renders through $dir/korvo-yawpa.lv2"
fi

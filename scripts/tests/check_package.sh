#!/usr/bin/env bash
# Archives one built tree with scripts/package.sh, unpacks the archive into an empty folder
# and loads the plug-ins from there: the VST3 module through our VST3 test host, the CLAP
# library through our CLAP test host, the LV2
# bundle through lilv (Linux: lv2info finds it, lv2apply renders through it) or through our
# loader of the bundle (Windows, under Wine, which has no lilv). Given the stand-in browser
# runtime's client DLL, the Windows checks run in a Windows of the test's own (a fresh Wine
# prefix and a display) where that DLL is installed as the update service installs a
# runtime, and both formats open their editor from the archive as well, the page loaded.
# usage: check_package.sh BUILD_DIR WORK_DIR VST3_CHECK LV2_CHECK CLAP_CHECK URI [EMULATOR [RUNTIME_CLIENT_DLL]]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/platform/tests/xvfb.sh"
build=$1 work=$2 vst3_check=$3 lv2_check=$4 clap_check=$5 uri=$6 emulator=${7:-} runtime_client=${8:-}

rm -rf "$work"
mkdir -p "$work/out" "$work/unpacked"
archive=$(bash "$root/scripts/package.sh" "$build" "$work/out" | grep -E '\.(zip|tar\.gz)$')
(cd "$work/unpacked" && cmake -E tar xf "$archive")

# One top folder holding exactly the three bundles and the note (and on Linux the install script).
top=$(ls "$work/unpacked")
[ "$(echo "$top" | wc -l)" -eq 1 ] || { echo "more than one top folder: $top" >&2; exit 1; }
dir=$work/unpacked/$top
contents="INSTALL.txt clap korvo-yawpa.lv2 korvo-yawpa.vst3 vst3-presets "
[ -n "$emulator" ] || contents="INSTALL.txt clap install.sh korvo-yawpa.lv2 korvo-yawpa.vst3 vst3-presets "
[ "$(cd "$dir" && ls | tr '\n' ' ')" = "$contents" ] || { echo "unexpected contents: $(ls "$dir")" >&2; exit 1; }
grep -q "korvo-yawpa.vst3" "$dir/INSTALL.txt"
grep -q "clap.korvo-yawpa" "$dir/INSTALL.txt"
# The factory presets travel in the layout hosts scan, the build's files unchanged, and the
# note says where they go.
(cd "$dir/vst3-presets" && find . -type f | LC_ALL=C sort) >"$work/presets-shipped"
[ "$(grep -c '^\./Korvo\.DIGITAL/Yawpa/[^/]*/[^/]*\.vstpreset$' "$work/presets-shipped")" -ge 24 ] ||
  { echo "the archive has no factory bank in vst3-presets/Korvo.DIGITAL/Yawpa" >&2; exit 1; }
diff -r "$build/bundles/vst3-presets" "$dir/vst3-presets" >/dev/null || { echo "the archive's presets differ from the build's" >&2; exit 1; }
grep -q "VST3 Presets\|vst3/presets" "$dir/INSTALL.txt"
# The editor's page travels in every bundle, where the editor looks for it.
for page in korvo-yawpa.vst3/Contents/Resources/index.html korvo-yawpa.lv2/index.html clap/korvo-yawpa/Resources/index.html; do
  [ -s "$dir/$page" ] || { echo "the archive has no $page" >&2; exit 1; }
done
# On Linux the editor process travels beside every binary, runnable.
if [ -z "$emulator" ]; then
  for editor in korvo-yawpa.vst3/Contents/x86_64-linux/yawpa-editor korvo-yawpa.lv2/yawpa-editor clap/korvo-yawpa/yawpa-editor; do
    [ -x "$dir/$editor" ] || { echo "the archive has no runnable $editor" >&2; exit 1; }
  done
fi

# The binaries travel without debug information; their symbols stay in the build tree.
objdump=objdump
[ -z "$emulator" ] || objdump=x86_64-w64-mingw32-objdump
for binary in "$dir"/korvo-yawpa.vst3/Contents/*/korvo-yawpa.* "$dir"/korvo-yawpa.lv2/korvo-yawpa.{so,dll} \
              "$dir"/clap/korvo-yawpa/korvo-yawpa.clap; do
  [ -f "$binary" ] || continue
  ! "$objdump" -h "$binary" | grep -q '\.debug_info' || { echo "$binary carries debug information" >&2; exit 1; }
  symbols=$build/symbols/$(basename "$(dirname "$binary")" | sed 's/^x86_64-.*/korvo-yawpa.vst3/; s/^korvo-yawpa$/clap/')/$(basename "$binary").debug
  [ -s "$symbols" ] || { echo "no symbols kept for $binary in $symbols" >&2; exit 1; }
done

# Windows programs get Windows paths: Wine maps the Unix root to drive Z:.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# A Windows of the test's own, ended on any exit: a display found free by Xvfb itself (it
# writes the number it took to a descriptor) and a fresh Wine prefix in the work folder, so
# that neither the editor tests' display nor any other prefix is touched.
windows_start() {
  export WINEPREFIX=$work/wineprefix
  server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  xvfb_pid=
  trap windows_stop EXIT
  trap 'exit 1' INT TERM
  xvfb_start "$work" 1280x1024x24 || exit 1
  # Without a window manager Wine waits two seconds for every visible top-level window it
  # destroys; unmanaged windows do not. The first command also sets the prefix up.
  "$emulator" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
}
# The prefix goes too, once its server has ended: it is most of a Windows install.
windows_stop() {
  "$server" -k 2>/dev/null || true
  "$server" -w 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}

# The runtime as the update service installs it for the machine: the client DLL in a
# versioned folder, which the stable channel's entry in the 32-bit registry view names.
runtime_install() {
  local versioned="$work/Program Files (x86)/Microsoft/EdgeWebView/Application/120.0.2210.91"
  mkdir -p "$versioned/EBWebView/x64"
  cp "$runtime_client" "$versioned/EBWebView/x64/EmbeddedBrowserWebView.dll"
  "$emulator" reg add 'HKLM\Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
    /v EBWebView /t REG_SZ /d "$(windows_path "$versioned")" /f /reg:32 >/dev/null
  runtime_dll=$(windows_path "$versioned/EBWebView/x64/EmbeddedBrowserWebView.dll")
}

if [ -n "$emulator" ]; then
  case $archive in *windows-x86_64.zip) ;; *) echo "not a Windows archive: $archive" >&2; exit 1 ;; esac
  vst3_module=$(windows_path "$dir/korvo-yawpa.vst3/Contents/x86_64-win/korvo-yawpa.vst3")
  lv2_bundle=$(windows_path "$dir/korvo-yawpa.lv2")
  "$emulator" "$clap_check" "$(windows_path "$dir/clap/korvo-yawpa/korvo-yawpa.clap")"
  if [ -z "$runtime_client" ]; then
    "$emulator" "$vst3_check" "$vst3_module"
    "$emulator" "$lv2_check" "$lv2_bundle"
  else
    windows_start
    runtime_install
    "$emulator" "$vst3_check" "$vst3_module" --editor "$runtime_dll"
    "$emulator" "$lv2_check" "$lv2_bundle" --editor "$runtime_dll"
  fi
else
  case $archive in *linux-x86_64.tar.gz) ;; *) echo "not a Linux archive: $archive" >&2; exit 1 ;; esac
  "$vst3_check" "$dir/korvo-yawpa.vst3/Contents/x86_64-linux/korvo-yawpa.so"
  "$clap_check" "$dir/clap/korvo-yawpa/korvo-yawpa.clap"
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

  # install.sh puts the three bundles into the user's own folders, where hosts find them, and the
  # factory presets into the user's VST3 preset folder, and --uninstall takes exactly them away
  # again, leaving what the user added: a preset of the user's own, and one of the bank the user
  # saved again with other settings.
  home=$work/home
  mkdir -p "$home/.lv2/other.lv2"
  HOME=$home sh "$dir/install.sh" >/dev/null
  diff -r "$dir/korvo-yawpa.vst3" "$home/.vst3/korvo-yawpa.vst3" && diff -r "$dir/korvo-yawpa.lv2" "$home/.lv2/korvo-yawpa.lv2" &&
    diff -r "$dir/clap/korvo-yawpa" "$home/.clap/korvo-yawpa" || { echo "install.sh did not copy the bundles whole" >&2; exit 1; }
  diff -r "$build/bundles/vst3-presets/Korvo.DIGITAL" "$home/.vst3/presets/Korvo.DIGITAL" ||
    { echo "install.sh did not install the build's factory presets in $home/.vst3/presets" >&2; exit 1; }
  "$vst3_check" "$home/.vst3/korvo-yawpa.vst3/Contents/x86_64-linux/korvo-yawpa.so" >/dev/null
  "$clap_check" "$home/.clap/korvo-yawpa/korvo-yawpa.clap" >/dev/null
  info=$(LV2_PATH=$home/.lv2 lv2info "$uri" 2>>"$work/lv2info.log")
  case $info in *"$home/.lv2/korvo-yawpa.lv2/korvo-yawpa.so"*) ;;
    *) echo "lilv does not find the plug-in installed in $home/.lv2" >&2; exit 1 ;;
  esac
  echo mine >"$home/.vst3/korvo-yawpa.vst3/Contents/my-notes.txt"
  echo mine >"$home/.vst3/presets/Korvo.DIGITAL/Yawpa/Special/My Growl.vstpreset"
  echo resaved >"$home/.vst3/presets/Korvo.DIGITAL/Yawpa/Pedal/Dark Pedal.vstpreset"
  HOME=$home sh "$dir/install.sh" --uninstall >/dev/null
  [ ! -e "$home/.lv2/korvo-yawpa.lv2" ] || { echo "install.sh --uninstall left the LV2 bundle" >&2; exit 1; }
  [ ! -e "$home/.clap/korvo-yawpa" ] || { echo "install.sh --uninstall left the CLAP folder" >&2; exit 1; }
  [ "$(cd "$home/.vst3" && find . -type f | LC_ALL=C sort | tr '\n' '|')" = \
    "./korvo-yawpa.vst3/Contents/my-notes.txt|./presets/Korvo.DIGITAL/Yawpa/Pedal/Dark Pedal.vstpreset|./presets/Korvo.DIGITAL/Yawpa/Special/My Growl.vstpreset|" ] ||
    { echo "install.sh --uninstall left or took the wrong files: $(cd "$home/.vst3" && find .)" >&2; exit 1; }
  [ "$(cd "$home/.vst3/presets/Korvo.DIGITAL/Yawpa" && ls | tr '\n' '|')" = "Pedal|Special|" ] ||
    { echo "install.sh --uninstall left empty preset folders: $(cd "$home/.vst3/presets" && find . -type d)" >&2; exit 1; }
  [ -d "$home/.lv2/other.lv2" ] || { echo "install.sh --uninstall took another plug-in" >&2; exit 1; }
  echo "install.sh installs into $home and uninstalls again"
fi

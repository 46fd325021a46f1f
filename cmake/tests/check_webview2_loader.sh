#!/usr/bin/env bash
# A Windows build configured with YAWPA_WEBVIEW2_LOADER copies that file beside the VST3
# module, into the LV2 bundle and into the CLAP folder, and copies it again when it changes; a path that names no
# file stops the configuration.
# usage: check_webview2_loader.sh SOURCE_DIR TOOLCHAIN_FILE WORK_DIR
set -euo pipefail
source=$1 toolchain=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
printf 'MZ stand-in loader 1' >"$work/WebView2Loader.dll"
configure() {  # loader
  cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DYAWPA_SUBSYSTEMS=platform -DYAWPA_WEBVIEW2_LOADER="$1" >"$work/configure.log" 2>&1
}
configure "$work/WebView2Loader.dll"
cmake --build "$work/build" --target yawpa_webview2_loader >/dev/null
check() {
  for copy in bundles/vst3/korvo-yawpa.vst3/Contents/x86_64-win bundles/lv2/korvo-yawpa.lv2 bundles/clap/korvo-yawpa; do
    cmp "$work/WebView2Loader.dll" "$work/build/$copy/WebView2Loader.dll"
  done
}
check
printf 'MZ stand-in loader 2' >"$work/WebView2Loader.dll"
cmake --build "$work/build" --target yawpa_webview2_loader >/dev/null
check
if configure "$work/missing.dll"; then
  echo "a loader path that names no file was accepted" >&2
  exit 1
fi
grep -q "YAWPA_WEBVIEW2_LOADER names no file" "$work/configure.log"
echo "the loader reaches every bundle"

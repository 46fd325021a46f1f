#!/usr/bin/env bash
# Runs the same program from the Linux build and, under Wine, from the Windows build; each
# writes its output to the file it is given, and the two files must be identical, byte for byte.
# usage: compare-builds.sh LINUX_EXE WINDOWS_EXE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
linux_exe=$1 windows_exe=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$linux_exe" "$dir/linux.bin"
# Wine sees the Unix file system as drive Z:.
"$here/wine-run.sh" "$windows_exe" "Z:${dir//\//\\}\\windows.bin"
size=$(stat -c %s "$dir/linux.bin")
[ "$size" -gt 0 ] || { echo "the Linux build wrote nothing"; exit 1; }
if cmp "$dir/linux.bin" "$dir/windows.bin"; then
  echo "identical: $size bytes"
else
  echo "the Windows build's output differs from the Linux build's"
  exit 1
fi

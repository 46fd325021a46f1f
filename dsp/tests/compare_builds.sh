#!/usr/bin/env bash
# Runs the same program from the Linux build and (under Wine) from the Windows build and
# checks that the files they write are identical, byte for byte.
# usage: compare_builds.sh WINE_RUN LINUX_EXE WINDOWS_EXE [ARGS...]
set -eu
wine_run=$1 linux_exe=$2 windows_exe=$3
shift 3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$linux_exe" "$dir/linux.bin" "$@"
# Wine is given a Windows path to the same file.
"$wine_run" "$windows_exe" "Z:${dir//\//\\}\\windows.bin" "$@"
size=$(stat -c %s "$dir/linux.bin")
[ "$size" -gt 0 ] || { echo "the Linux build wrote nothing"; exit 1; }
if cmp "$dir/linux.bin" "$dir/windows.bin"; then
  echo "identical: $size bytes"
else
  echo "the Windows build's output differs from the Linux build's"
  exit 1
fi

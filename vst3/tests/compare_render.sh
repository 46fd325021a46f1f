#!/bin/sh
# The Windows DLL under Wine renders exactly what the Linux module renders.
# usage: compare_render.sh WINE_RUN LINUX_RENDER WINDOWS_RENDER WORK_DIR
set -eu
wine_run=$1 linux=$2 windows=$3 work=$4
mkdir -p "$work"
"$linux" "$work/linux.f32"
"$wine_run" "$windows" "$work/windows.f32"
cmp "$work/linux.f32" "$work/windows.f32"
echo "Windows and Linux renders are identical ($(stat -c %s "$work/linux.f32") bytes)"

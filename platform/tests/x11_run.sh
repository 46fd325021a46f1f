#!/usr/bin/env bash
# Runs a test program on an X server of its own (xvfb.sh), ended with the program.
# usage: x11_run.sh PROGRAM [ARGS...]
set -u
. "$(dirname "$0")/xvfb.sh"
dir=$(mktemp -d)
xvfb_pid=
trap 'kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; rm -rf "$dir"' EXIT
xvfb_start "$dir" 1920x1080x24 || exit 1
"$@"

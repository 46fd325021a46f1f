#!/usr/bin/env bash
# Runs a test program on an X server of its own: Xvfb on a free display (it picks the number
# and tells it through a descriptor, so parallel tests never collide), ended with the program.
# -noreset: the server would otherwise reset whenever its last client leaves, and a test that
# connects at that moment would find no server.
# usage: x11_run.sh PROGRAM [ARGS...]
set -u
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1920x1080x24 3>"$dir/display" >"$dir/xvfb.log" 2>&1 </dev/null &
xvfb=$!
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
"$@"

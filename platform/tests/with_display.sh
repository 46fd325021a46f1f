#!/usr/bin/env bash
# Runs a Windows test program that opens windows: on a virtual display of its own (Xvfb picks
# a free number) and in a Wine prefix of its own, so that no other Wine program shares the
# prefix's server and a run without a display cannot spoil it. The prefix is kept in STATE
# between runs; its server is ended afterwards.
# usage: with_display.sh STATE WINE_RUN EXE [ARGS...]
set -eu
state=$1 wine_run=$2
shift 2
mkdir -p "$state"
export WINEPREFIX="$state/wineprefix"
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
status=0
# Without a window manager Wine waits two seconds for every visible top-level window it
# destroys; unmanaged windows do not.
xvfb-run -a -s "-nolisten tcp -screen 0 1280x1024x24" bash -c '
  bash "$0" reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
  exec bash "$0" "$@"' "$wine_run" "$@" || status=$?
"$server" -k 2>/dev/null || true
exit $status

#!/usr/bin/env bash
# The editor tests' virtual display and Wine prefix, kept in one state folder of the build tree.
#   display.sh start STATE WINE_RUN   start Xvfb on a free display, prepare the prefix
#   display.sh run STATE WINE_RUN EXE run a test executable on that display
#   display.sh stop STATE WINE_RUN    end the prefix's Wine processes and the display
set -eu
. "$(dirname "$0")/../../../platform/tests/xvfb.sh"
action=$1 state=$2 wine_run=$3
shift 3
export WINEPREFIX="$state/wineprefix"
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)

case $action in
start)
  mkdir -p "$state"
  if [ -f "$state/xvfb.pid" ]; then kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true; fi
  rm -f "$state/xvfb.pid"
  # Detached: the display serves every editor test of the run, until the stop action.
  xvfb_start "$state" 1920x1440x24 detached
  echo "$xvfb_pid" >"$state/xvfb.pid"
  "$server" -k 2>/dev/null || true
  # Without a window manager Wine waits two seconds for every visible top-level window it
  # destroys; unmanaged windows do not.
  bash "$wine_run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null
  ;;
run)
  [ -s "$state/display" ] || { echo "no display: run the editor_display_start test first" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$state/display")"
  exec bash "$wine_run" "$@"
  ;;
stop)
  "$server" -k 2>/dev/null || true
  if [ -f "$state/xvfb.pid" ]; then kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true; fi
  rm -f "$state/display" "$state/xvfb.pid"
  ;;
esac

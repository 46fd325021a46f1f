#!/usr/bin/env bash
# The editor tests' virtual display and Wine prefix, kept in one state folder of the build tree.
#   display.sh start STATE WINE_RUN   start Xvfb on a free display, prepare the prefix
#   display.sh run STATE WINE_RUN EXE run a test executable on that display
#   display.sh stop STATE WINE_RUN    end the prefix's Wine processes and the display
set -eu
action=$1 state=$2 wine_run=$3
shift 3
export WINEPREFIX="$state/wineprefix"
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)

case $action in
start)
  mkdir -p "$state"
  if [ -f "$state/xvfb.pid" ]; then kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true; fi
  rm -f "$state/display" "$state/xvfb.pid"
  # Xvfb chooses a free display number itself and writes it to the descriptor, so parallel
  # runs of other build trees never collide.
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1440x24 3>"$state/display" >/dev/null 2>&1 </dev/null &
  echo $! >"$state/xvfb.pid"
  for _ in $(seq 1 200); do
    [ -s "$state/display" ] && break
    sleep 0.1
  done
  [ -s "$state/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$state/display")"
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

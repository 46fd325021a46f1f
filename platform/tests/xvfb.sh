# An X server of a test's own, for scripts to source: Xvfb on a free display (it picks the
# number and tells it through a descriptor, so parallel runs never collide), ready when this
# returns. -noreset: the server would otherwise reset whenever its last client leaves, and a
# program connecting at that moment would find no server.
#   xvfb_start FOLDER SCREEN [detached]
# FOLDER keeps the display number ("display") and the server's log; SCREEN is its size, e.g.
# 1920x1080x24. "detached" starts it in a session of its own, for a server that outlives the
# script (the caller then keeps its process id). Sets xvfb_pid and exports DISPLAY; returns 1
# when the server does not start.
xvfb_start() {
  local folder=$1 screen=$2 detach=()
  [ "${3:-}" = detached ] && detach=(setsid)
  rm -f "$folder/display"
  "${detach[@]}" Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$screen" 3>"$folder/display" \
    >"$folder/xvfb.log" 2>&1 </dev/null &
  xvfb_pid=$!
  for _ in $(seq 1 200); do
    [ -s "$folder/display" ] && break
    sleep 0.1
  done
  [ -s "$folder/display" ] || { echo "Xvfb did not start" >&2; cat "$folder/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$folder/display")"
}

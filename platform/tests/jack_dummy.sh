# A JACK server of the test's own, on the dummy driver (no sound card needed), private to the
# calling script by its name, for the checks with real hosts (jalv, Qtractor), which source
# this file.
#   jack_dummy_start LOG   start it and wait until it answers
#   jack_dummy_stop        end it
#   stop_within PID        ends a process: asked first, killed after two seconds, then reaped
jack_dummy_start() {
  export JACK_DEFAULT_SERVER=yawpa-test-$$ JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$1" 2>&1 &
  jack_dummy_pid=$!
  for _ in $(seq 1 100); do
    jack_lsp >/dev/null 2>&1 && return 0
    sleep 0.1
  done
}

jack_dummy_stop() {
  [ -z "${jack_dummy_pid:-}" ] || stop_within "$jack_dummy_pid"
}

# A client blocked in JACK or on its input may not act on the request at once; a test never
# waits for it without bound.
stop_within() {
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 1 20); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

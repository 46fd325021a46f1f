#!/usr/bin/env bash
# Runs a Windows executable under Wine, quietly, in the project's own prefix (created on
# first use). CTest calls this as the cross build's emulator.
set -eu
export WINEDEBUG=-all
# Wine names files on the Unix side in the locale's character set: without a UTF-8 locale (a
# bare CI shell has none) a path beyond ASCII cannot be created at all.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-}}}" in
  *UTF-8* | *utf8* | *UTF8* | *utf-8*) ;;
  *) export LC_ALL=C.UTF-8 ;;
esac
export WINEPREFIX="${WINEPREFIX:-$HOME/.local/share/yawpa-wineprefix}"
# No Mono or Gecko: nothing of ours needs them, and their install prompt would stall a run.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Debian's wine64 package puts its loader outside PATH.
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
server=$(command -v wineserver || true)
[ -n "$server" ] || server=/usr/lib/wine/wineserver

# Builds and tests start several Wine processes at once; the first one creates the prefix while
# the others wait for it, so no two of them initialise it side by side.
if [ ! -f "$WINEPREFIX/.yawpa-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.yawpa-ready" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1 || true
    "$server" -w 2>/dev/null || true
    touch "$WINEPREFIX/.yawpa-ready"
  fi
  flock -u 9
  exec 9>&-
fi
exec "$wine" "$@"

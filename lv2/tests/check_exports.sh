#!/usr/bin/env bash
# The plug-in binary exports the LV2 entry points and nothing else, and (on Windows) needs no
# DLL that Windows does not ship.  usage: check_exports.sh linux|windows TOOL BINARY [with-ui]
# (with-ui: the binary also holds the UI and exports lv2ui_descriptor)
set -eu
kind=$1 tool=$2 binary=$3
expected='lv2_descriptor'
if [ "${4:-}" = with-ui ]; then
  expected=$(printf 'lv2_descriptor\nlv2ui_descriptor')
fi

if [ "$kind" = linux ]; then
  exports=$("$tool" -D --defined-only "$binary" | awk '{print $NF}' | sort)
else
  dump=$("$tool" -p "$binary")
  # The names follow the "[Ordinal/Name Pointer] Table" heading, one "[ n] name" per line.
  exports=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next}
                                        on && /^\t\[ *[0-9]+\]/ {print $NF; next}
                                        on {on=0}' | sort)
  imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
  foreign=$(printf '%s\n' "$imports" | grep -v -E '^(kernel32|msvcrt|user32|advapi32|ole32|shell32|ucrtbase|api-ms-win-.*)\.dll$' || true)
  if [ -n "$foreign" ]; then
    echo "the DLL needs libraries Windows does not have: $foreign"
    exit 1
  fi
fi

if [ "$exports" != "$expected" ]; then
  echo "exported symbols differ from the LV2 entry points:"
  printf '%s\n' "$exports"
  exit 1
fi
echo "exports: $exports"

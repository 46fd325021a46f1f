#!/usr/bin/env bash
# A plug-in binary exports its format's entry points and nothing else, and (on Windows) needs
# no DLL that Windows does not ship.
# usage: check_exports.sh linux|windows TOOL BINARY SYMBOL...   (TOOL: nm, or mingw's objdump)
set -eu
kind=$1 tool=$2 binary=$3
shift 3
expected=$(printf '%s\n' "$@" | grep -v '^$' | sort || true)

if [ "$kind" = linux ]; then
  exports=$("$tool" -D --defined-only "$binary" | awk '{print $NF}' | sort)
else
  dump=$("$tool" -p "$binary")
  # The names follow the "[Ordinal/Name Pointer] Table" heading, one "[ n] name" per line.
  exports=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next}
                                        on && /^\t\[ *[0-9]+\]/ {print $NF; next}
                                        on {on=0}' | sort)
  imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
  foreign=$(printf '%s\n' "$imports" | grep -v -E '^(kernel32|msvcrt|user32|gdi32|advapi32|ole32|oleaut32|shell32|shlwapi|ucrtbase|api-ms-win-.*)\.dll$' || true)
  if [ -n "$foreign" ]; then
    echo "the DLL needs libraries Windows does not have: $foreign"
    exit 1
  fi
fi

if [ "$exports" != "$expected" ]; then
  echo "exported symbols differ from the entry points:"
  printf '%s\n' "$exports"
  exit 1
fi
echo "exports:" $exports

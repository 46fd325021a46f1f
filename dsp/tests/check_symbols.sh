#!/usr/bin/env bash
# The engine library may call nothing but a few memory primitives: no allocator, no C maths
# library, no I/O. Lists the undefined symbols of the archive and fails on any other.
# usage: check_symbols.sh NM LIBRARY
set -eu
nm=$1 lib=$2
allowed='^(_GLOBAL_OFFSET_TABLE_|memcmp|memcpy|memmove|memset|strlen|__chkstk_ms|___chkstk_ms)$'
# Symbols one member of the archive takes from another are the library's own.
defined=$("$nm" --defined-only --format=just-symbols "$lib" | sort -u)
undefined=$("$nm" -u --format=just-symbols "$lib" | sed 's/^_*\(memcmp\|memcpy\|memmove\|memset\|strlen\)$/\1/' | sort -u |
  comm -23 - <(printf '%s\n' "$defined"))
bad=$(printf '%s\n' "$undefined" | grep -v -E "$allowed" | grep -v '^$' || true)
if [ -n "$bad" ]; then
  echo "the engine library calls outside itself:"
  echo "$bad"
  exit 1
fi
echo "undefined symbols, all allowed: $(echo $undefined)"

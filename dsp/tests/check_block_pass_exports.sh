#!/usr/bin/env bash
# The block-pass objects of the Windows build are compiled with every vector register, rsi and
# rdi free for a callee to change, which only their two entry points' System V convention
# makes safe to call. Any other function they define for outside use (an out-of-line copy of
# a shared inline function, say, which the linker could pick for another object's calls)
# would break the Windows convention for its callers. Fails on any such symbol.
# usage: check_block_pass_exports.sh NM LIBRARY
set -eu
nm=$1 lib=$2
members=$("$nm" -A --defined-only --extern-only "$lib" | grep -E ':block_passes_(sse2|avx2)\.cpp\.o(bj)?:' || true)
[ -n "$members" ] || { echo "no block-pass objects in $lib"; exit 1; }
# Only the entry points may be visible; data (constant tables) calls nothing.
bad=$(printf '%s\n' "$members" | awk '$2 ~ /^[TtWw]$/ && $3 !~ /^_Z21block_passes_run_(sse2|avx2)P6EnginePKfPfj$/')
if [ -n "$bad" ]; then
  echo "the block-pass objects define functions for outside use beside their entry points:"
  echo "$bad"
  exit 1
fi
echo "the block-pass objects export only: $(printf '%s\n' "$members" | awk '{print $3}' | sort -u | tr '\n' ' ')"

#!/usr/bin/env bash
# The store's link check module must import only Windows' own DLLs, as the deliverables do.
# usage: check_module_imports.sh OBJDUMP MODULE
set -eu
objdump=$1 module=$2
imports=$("$objdump" -p "$module" | sed -n 's/^\s*DLL Name: //p' | sort -u)
bad=$(printf '%s\n' "$imports" | grep -v -i -E '^(kernel32|msvcrt|user32|advapi32|ntdll)\.dll$' | grep -v '^$' || true)
if [ -n "$bad" ]; then
  echo "the store module imports other libraries:"
  echo "$bad"
  exit 1
fi
echo "imports: $(echo $imports)"

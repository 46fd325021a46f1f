#!/bin/sh
# Lists the module's exported symbols and compares them with the entry points it must export.
# usage: check_exports.sh linux|windows <nm|objdump> <module>
set -eu
target=$1 tool=$2 module=$3
if [ "$target" = linux ]; then
  actual=$("$tool" -D --defined-only "$module" | awk '{print $3}' | sort)
  expected=$(printf '%s\n' GetPluginFactory ModuleEntry ModuleExit)
else
  # The export table's name list: the lines after "[Ordinal/Name Pointer] Table".
  actual=$("$tool" -p "$module" | awk '/\[Ordinal\/Name Pointer\] Table/{on=1;next} on&&/^[ \t]*\[/{print $NF;next} on{on=0}' | sort)
  expected=GetPluginFactory
fi
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual" >&2
  echo "expected: $expected" >&2
  exit 1
fi
echo "exports: $(echo $actual)"

#!/usr/bin/env bash
# The CLAP folder as hosts and the editor find it: the library under the extension hosts scan
# for, the editor page in Resources beside it, and on Linux the editor process, runnable.
# usage: check_folder.sh FOLDER linux|windows
set -eu
folder=$1 system=$2
fail() { echo "clap folder: $*" >&2; exit 1; }
[ -f "$folder/korvo-yawpa.clap" ] || fail "no korvo-yawpa.clap in $folder"
for page in index.html page.css; do
  [ -s "$folder/Resources/$page" ] || fail "no Resources/$page in $folder"
done
if [ "$system" = linux ]; then
  [ -x "$folder/yawpa-editor" ] || fail "no runnable yawpa-editor in $folder"
fi
# Nothing else a host would take for another plug-in.
[ "$(find "$folder" -name '*.clap' | wc -l)" -eq 1 ] || fail "more than one .clap in $folder"
echo "clap folder: $folder holds the library, its page$([ "$system" = linux ] && echo ' and the editor process')"

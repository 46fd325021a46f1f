#!/bin/sh
# The plug-in binaries load into hosts of every toolkit, so they link no toolkit: no GTK, no
# GDK, no WebKit or its JavaScript engine, no GLib main loop. All of that lives in the editor
# process only. usage: check_no_toolkits.sh READELF BINARY... [-- EDITOR_PROCESS]
# (the editor process, when given, must link WebKitGTK: the check would pass vacuously if the
# pattern matched nothing anywhere)
set -eu
readelf=$1
shift
pattern='lib(gtk|gdk|webkit|javascriptcore|soup|glib|gobject|gio)[-.0-9]'
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  needed=$("$readelf" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || { echo "$1: no NEEDED entries read" >&2; exit 1; }
  bad=$(printf '%s\n' "$needed" | grep -E "$pattern" || true)
  [ -z "$bad" ] || { echo "$1 links a toolkit: $bad" >&2; exit 1; }
  echo "$1: $(printf '%s' "$needed" | tr '\n' ' ')"
  shift
done
if [ "${1:-}" = -- ]; then
  "$readelf" -d "$2" | grep -q 'NEEDED.*libwebkit2gtk' || { echo "$2 does not link WebKitGTK" >&2; exit 1; }
  echo "$2 links WebKitGTK"
fi

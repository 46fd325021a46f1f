#!/bin/sh
# Installs Yawpa's two bundles, from the folder this script is in, into your own plug-in
# folders, where hosts look for them: ~/.vst3 and ~/.lv2. With --uninstall it removes exactly
# the files it installs, and then the bundle folders they leave empty; anything else you put
# there stays. Installing over an older version replaces its files.
# usage: ./install.sh [--uninstall]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
: "${HOME:?no home folder}"

bundles="korvo-yawpa.vst3:$HOME/.vst3 korvo-yawpa.lv2:$HOME/.lv2"

install_bundle() {  # bundle destination
  mkdir -p "$2"
  cp -R "$here/$1" "$2/"
  echo "installed $2/$1"
}

# The bundle's own files, then its folders from the deepest up while they are empty.
uninstall_bundle() {  # bundle destination
  [ -d "$2/$1" ] || return 0
  (cd "$here" && find "$1" -type f) | while IFS= read -r file; do rm -f "$2/$file"; done
  (cd "$here" && find "$1" -type d | sort -r) | while IFS= read -r dir; do rmdir "$2/$dir" 2>/dev/null || true; done
  if [ -d "$2/$1" ]; then echo "removed Yawpa's files from $2/$1 (your own files there stay)"; else echo "removed $2/$1"; fi
}

case "${1:-}" in
  "") action=install_bundle ;;
  --uninstall) action=uninstall_bundle ;;
  *) echo "usage: $0 [--uninstall]" >&2; exit 2 ;;
esac
for entry in $bundles; do
  "$action" "${entry%%:*}" "${entry#*:}"
done

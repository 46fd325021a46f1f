#!/bin/sh
# Installs Yawpa's three bundles, from the folder this script is in, into your own plug-in
# folders, where hosts look for them: ~/.vst3, ~/.lv2 and ~/.clap, and the VST3 factory presets into
# ~/.vst3/presets, where VST3 hosts look for your presets. With --uninstall it removes exactly
# the files it installs, and then the folders they leave empty; anything else you put there
# stays, and so does a preset of the bank you saved again with other settings. Installing over
# an older version replaces its files.
# usage: ./install.sh [--uninstall]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
: "${HOME:?no home folder}"

# Each entry: the folder here that holds the tree, the tree, and where it goes.
trees=". korvo-yawpa.vst3 $HOME/.vst3
. korvo-yawpa.lv2 $HOME/.lv2
clap korvo-yawpa $HOME/.clap
vst3-presets Korvo.DIGITAL $HOME/.vst3/presets"

install_tree() {  # base tree destination
  mkdir -p "$3"
  cp -R "$here/$1/$2" "$3/"
  printf 'installed %s\n' "$3/$2"
}

# The tree's own files, then its folders from the deepest up while they are empty. The presets
# share their folder with the ones hosts save there, and a host saves under the bank's name as
# well: a preset goes only while it still holds the bank's bytes.
uninstall_tree() {  # base tree destination
  [ -d "$3/$2" ] || return 0
  (cd "$here/$1" && find "$2" -type f) | while IFS= read -r file; do
    case $file in
      *.vstpreset) cmp -s "$here/$1/$file" "$3/$file" || continue ;;
    esac
    rm -f "$3/$file"
  done
  (cd "$here/$1" && find "$2" -type d | sort -r) | while IFS= read -r dir; do rmdir "$3/$dir" 2>/dev/null || true; done
  if [ -d "$3/$2" ]; then printf "removed Yawpa's files from %s (your own files there stay)\n" "$3/$2"; else printf 'removed %s\n' "$3/$2"; fi
}

case "${1:-}" in
  "") action=install_tree ;;
  --uninstall) action=uninstall_tree ;;
  *) echo "usage: $0 [--uninstall]" >&2; exit 2 ;;
esac
# One entry a line, its last field the destination, which may hold spaces as a home folder can.
printf '%s\n' "$trees" | while read -r base tree destination; do
  "$action" "$base" "$tree" "$destination"
done

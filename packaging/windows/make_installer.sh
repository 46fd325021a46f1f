#!/usr/bin/env bash
# Builds the Windows installer from a staged archive folder (the two bundles as the zip holds
# them) with Debian's makensis: writes the file lists the installer and its uninstaller share
# (files.nsh), then compiles yawpa.nsi beside this script.
# usage: make_installer.sh STAGE_DIR VERSION OUT_FILE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=$(cd "$1" && pwd) version=$2 out=$3
command -v makensis >/dev/null || { echo "make_installer: makensis is missing (Debian's nsis)" >&2; exit 1; }

windows() { printf '%s' "$1" | tr / '\\'; }

# For one bundle: a macro that installs its files below a folder, and one that removes exactly
# those files and then the bundle's folders they leave empty, deepest first (a folder that
# still holds a user's file stays).
file_macros() {  # bundle MACRO_NAME
  local bundle=$1 name=$2 dir file
  echo "!macro INSTALL_$name ROOT"
  while IFS= read -r dir; do
    echo "  SetOutPath \"\${ROOT}\\$(windows "$dir")\""
    while IFS= read -r file; do
      echo "  File \"$stage/$file\""
    done < <(cd "$stage" && find "$dir" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort)
  done < <(cd "$stage" && find "$bundle" -type d | LC_ALL=C sort)
  echo "!macroend"
  echo "!macro UNINSTALL_$name ROOT"
  while IFS= read -r file; do
    echo "  Delete \"\${ROOT}\\$(windows "$file")\""
  done < <(cd "$stage" && find "$bundle" -type f | LC_ALL=C sort)
  while IFS= read -r dir; do
    echo "  RMDir \"\${ROOT}\\$(windows "$dir")\""
  done < <(cd "$stage" && find "$bundle" -type d | LC_ALL=C sort -r)
  echo "!macroend"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  file_macros korvo-yawpa.vst3 VST3
  file_macros korvo-yawpa.lv2 LV2
} >"$work/files.nsh"
size_kb=$(du -sk "$stage/korvo-yawpa.vst3" "$stage/korvo-yawpa.lv2" | awk '{ s += $1 } END { print s }')
# makensis runs in a folder of this run's own, with its scratch files there too, and in a
# UTF-8 locale: started in a folder that holds a name beyond ASCII under the C locale (a
# build tree's "José" test folder, a shell without LANG), it crashes.
cd "$work"
LC_ALL=C.UTF-8 TMPDIR=$work makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out" -DFILES="$work/files.nsh" \
  -DSIZE_KB="$size_kb" "$here/yawpa.nsi" >&2

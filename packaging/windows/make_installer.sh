#!/usr/bin/env bash
# Builds the Windows installer from a staged archive folder (the three bundles and the VST3
# factory presets as the zip holds them) with Debian's makensis: writes the file lists the
# installer and its uninstaller share (files.nsh), then compiles yawpa.nsi beside this script.
# usage: make_installer.sh STAGE_DIR VERSION OUT_FILE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
stage=$(cd "$1" && pwd) version=$2 out=$3
command -v makensis >/dev/null || { echo "make_installer: makensis is missing (Debian's nsis)" >&2; exit 1; }

windows() { printf '%s' "$1" | tr / '\\'; }

# For one tree of the stage (a bundle, or the presets' company folder): a macro that installs
# its files below a folder, and one that removes exactly those files and then the tree's folders
# they leave empty, deepest first (a folder that still holds a user's file stays). BASE is the
# stage's folder that holds the tree ("." for the bundles); the tree's path below it is the
# path below the destination.
file_macros() {  # base tree MACRO_NAME
  local base=$stage/$1 tree=$2 name=$3 dir file
  echo "!macro INSTALL_$name ROOT"
  while IFS= read -r dir; do
    echo "  SetOutPath \"\${ROOT}\\$(windows "$dir")\""
    while IFS= read -r file; do
      echo "  File \"$base/$file\""
    done < <(cd "$base" && find "$dir" -mindepth 1 -maxdepth 1 -type f | LC_ALL=C sort)
  done < <(cd "$base" && find "$tree" -type d | LC_ALL=C sort)
  echo "!macroend"
  echo "!macro UNINSTALL_$name ROOT"
  while IFS= read -r file; do
    echo "  Delete \"\${ROOT}\\$(windows "$file")\""
  done < <(cd "$base" && find "$tree" -type f | LC_ALL=C sort)
  while IFS= read -r dir; do
    echo "  RMDir \"\${ROOT}\\$(windows "$dir")\""
  done < <(cd "$base" && find "$tree" -type d | LC_ALL=C sort -r)
  echo "!macroend"
}

# The lists quote every name in double quotes, makensis reads $ as a variable and a backslash
# is Windows' separator: a staged name holding one of them would install a file other than the
# one staged, so it stops the build here.
bad=$(cd "$stage" && find korvo-yawpa.vst3 korvo-yawpa.lv2 clap vst3-presets -name '*[\"$]*')
[ -z "$bad" ] || { echo "make_installer: a name makensis would misread: $bad" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
  file_macros . korvo-yawpa.vst3 VST3
  file_macros . korvo-yawpa.lv2 LV2
  file_macros clap korvo-yawpa CLAP
  file_macros vst3-presets Korvo.DIGITAL PRESETS
} >"$work/files.nsh"
size_kb=$(du -sk "$stage/korvo-yawpa.vst3" "$stage/korvo-yawpa.lv2" "$stage/clap" "$stage/vst3-presets" | awk '{ s += $1 } END { print s }')
# makensis runs in a folder of this run's own, with its scratch files there too, and in a
# UTF-8 locale: started in a folder that holds a name beyond ASCII under the C locale (a
# build tree's "José" test folder, a shell without LANG), it crashes.
cd "$work"
LC_ALL=C.UTF-8 TMPDIR=$work makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$out" -DFILES="$work/files.nsh" \
  -DSIZE_KB="$size_kb" "$here/yawpa.nsi" >&2

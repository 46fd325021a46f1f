#!/usr/bin/env bash
# The Windows installer under Wine, each case in a fresh prefix of its own: a silent install
# for all users and one for the current user put every file of the zip where hosts scan
# (compared file by file), the build's VST3 factory presets in the factory folder of the mode,
# register an uninstaller in the programs list, and leave plug-ins that our VST3 host and our
# LV2 loader load from there; the uninstaller removes exactly what was installed, its entry
# too, and leaves what a user added, the presets the user saved among it. An install over an
# older version replaces its binaries and its presets.
# usage: check_windows_installer.sh BUILD_DIR WORK_DIR VST3_CHECK LV2_CHECK WINE_RUN
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1 work=$2 vst3_check=$3 lv2_check=$4 wine_run=$5
server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEDEBUG=-all
# Wine links a prefix's Documents to the Unix user's own folders when it finds them: the
# prefixes get a home of the test's own, so the user presets written below never land in the
# real one.
export HOME=$work/home

rm -rf "$work"
mkdir -p "$work/out" "$work/zip" "$HOME"
bash "$root/scripts/package.sh" "$build" "$work/out" >"$work/package.log"
zip=$(ls "$work"/out/*-windows-x86_64.zip)
setup=$(ls "$work"/out/*-windows-x86_64-setup.exe)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
(cd "$work/zip" && cmake -E tar xf "$zip")
shipped=$(ls -d "$work"/zip/*/)

fail() { echo "installer: $*" >&2; exit 1; }
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# A fresh prefix for one case; ended (its server and files) when the next starts or the
# script exits.
prefix_start() {  # name
  prefix_stop
  export WINEPREFIX=$work/prefix-$1
  bash "$wine_run" cmd /c ver >/dev/null
}
prefix_stop() {
  [ -n "${WINEPREFIX:-}" ] || return 0
  "$server" -k 2>/dev/null || true
  "$server" -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  unset WINEPREFIX
}
trap prefix_stop EXIT

# Runs a Windows program of the prefix and waits for every process it started (an
# uninstaller copies itself elsewhere and runs from there).
run() {
  bash "$wine_run" "$@"
  "$server" -w
}
unix_path() { bash "$wine_run" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
user_folder() { unix_path "$(bash "$wine_run" cmd /c "echo %$1%" | tr -d '\r')"; }

# Every file of the zip's bundle, and no other, is in the installed bundle, with its bytes.
same_tree() {  # bundle installed_folder
  diff -r "$shipped/$1" "$2/$1" >"$work/diff.log" || { cat "$work/diff.log" >&2; fail "$2/$1 differs from the zip"; }
}

# The factory bank, exactly the build's files (28 of them, in their category folders), is in
# the VST3 Presets folder given.
presets=$build/bundles/vst3-presets
[ "$(find "$presets/Korvo.DIGITAL/Yawpa" -name '*.vstpreset' | wc -l)" -ge 24 ] || fail "the build has no factory bank in $presets"
presets_installed() {  # presets_folder
  diff -r "$presets/Korvo.DIGITAL" "$1/Korvo.DIGITAL" >"$work/diff.log" ||
    { cat "$work/diff.log" >&2; fail "$1/Korvo.DIGITAL differs from the build's factory presets"; }
}

# A preset the user saved (the Documents folder, which hosts write) and one the user dropped
# into the factory folder, beside the bank: the uninstaller leaves both, and the folders that
# hold them.
users_presets_place() {  # presets_folder
  mkdir -p "$(user_folder USERPROFILE)/Documents/VST3 Presets/Korvo.DIGITAL/Yawpa/Pedal"
  echo mine >"$(user_folder USERPROFILE)/Documents/VST3 Presets/Korvo.DIGITAL/Yawpa/Pedal/Classic Pedal.vstpreset"
  echo mine >"$1/Korvo.DIGITAL/Yawpa/Talk box/My Talk.vstpreset"
}
users_presets_kept() {  # presets_folder
  local file
  [ "$(cat "$(user_folder USERPROFILE)/Documents/VST3 Presets/Korvo.DIGITAL/Yawpa/Pedal/Classic Pedal.vstpreset")" = mine ] ||
    fail "the user's own preset in Documents was touched"
  [ "$(cd "$1" && find . -type f)" = "./Korvo.DIGITAL/Yawpa/Talk box/My Talk.vstpreset" ] ||
    fail "the uninstaller left or took the wrong presets: $(cd "$1" && find .)"
  # Every category folder but the one holding the user's file went.
  [ "$(cd "$1/Korvo.DIGITAL/Yawpa" && ls)" = "Talk box" ] || fail "the uninstaller left empty preset folders: $(cd "$1" && find . -type d)"
}

# The programs list's entry says what, which version and whose.
entry_holds() {  # root key
  local entry
  entry=$(bash "$wine_run" reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvo.DIGITAL Yawpa" | tr -d '\r')
  for want in "DisplayName    REG_SZ    Yawpa" "DisplayVersion    REG_SZ    $version" \
              "Publisher    REG_SZ    Korvo.DIGITAL" "EstimatedSize    REG_DWORD" "UninstallString    REG_SZ"; do
    case $entry in *"$want"*) ;; *) echo "$entry" >&2; fail "the programs list's entry lacks: $want" ;; esac
  done
}
entry_gone() {  # root
  ! bash "$wine_run" reg query "$1\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvo.DIGITAL Yawpa" \
    >/dev/null 2>&1 || fail "the uninstaller left its entry in $1"
}

# The CLAP folder is installed whole in the CLAP folder given, and removed again.
clap_installed() {  # clap_folder
  diff -r "$shipped/clap/korvo-yawpa" "$1/korvo-yawpa" >"$work/diff.log" || { cat "$work/diff.log" >&2; fail "$1/korvo-yawpa differs from the zip"; }
}
clap_removed() {  # clap_folder
  [ ! -e "$1/korvo-yawpa" ] || fail "the uninstaller left $1/korvo-yawpa"
}

# The plug-ins load from where they were installed.
plugins_load() {  # vst3_folder lv2_folder
  bash "$wine_run" "$vst3_check" "$(windows_path "$1/korvo-yawpa.vst3/Contents/x86_64-win/korvo-yawpa.vst3")" >/dev/null
  bash "$wine_run" "$lv2_check" "$(windows_path "$2/korvo-yawpa.lv2")" >/dev/null
}

# Uninstalling removes every installed file, keeps the user's, and the entry goes.
uninstall_keeps_only_the_users() {  # vst3_folder lv2_folder uninstaller root mode presets_folder
  local vst3=$1 lv2=$2 file
  echo "my settings" >"$vst3/korvo-yawpa.vst3/Contents/Resources/my-notes.txt"
  echo "another plug-in" >"$lv2/other.txt"
  users_presets_place "$6"
  run "$3" /S "/$5"
  users_presets_kept "$6"
  for file in $(cd "$shipped" && find korvo-yawpa.vst3 -type f); do [ ! -e "$vst3/$file" ] || fail "$vst3/$file was left"; done
  for file in $(cd "$shipped" && find korvo-yawpa.lv2 -type f); do [ ! -e "$lv2/$file" ] || fail "$lv2/$file was left"; done
  [ -f "$vst3/korvo-yawpa.vst3/Contents/Resources/my-notes.txt" ] || fail "the user's file in the bundle was removed"
  [ -f "$lv2/other.txt" ] || fail "another plug-in's file was removed"
  [ ! -e "$(unix_path "$3")" ] || fail "the uninstaller was left"
  entry_gone "$4"
}

# ---- all users, over an older version ----
prefix_start all-users
# The older version: another version number, and binaries that differ from today's.
older=$work/older/$(basename "$shipped")
mkdir -p "$work/older"
cp -R "$shipped" "$older"
printf 'older' >>"$older/korvo-yawpa.lv2/korvo-yawpa.dll"
printf 'older' >>"$older/vst3-presets/Korvo.DIGITAL/Yawpa/Tempo sync/Eighth Wah.vstpreset"
bash "$root/packaging/windows/make_installer.sh" "$older" 1.0.0.0 "$work/older/setup.exe" 2>"$work/older.log"
run "$work/older/setup.exe" /S /AllUsers
common=$(user_folder COMMONPROGRAMFILES)
factory="$(user_folder PROGRAMDATA)/VST3 Presets"
! cmp -s "$common/LV2/korvo-yawpa.lv2/korvo-yawpa.dll" "$shipped/korvo-yawpa.lv2/korvo-yawpa.dll" ||
  fail "the older version's binary was not installed"
! cmp -s "$factory/Korvo.DIGITAL/Yawpa/Tempo sync/Eighth Wah.vstpreset" "$presets/Korvo.DIGITAL/Yawpa/Tempo sync/Eighth Wah.vstpreset" ||
  fail "the older version's preset was not installed"
run "$setup" /S /AllUsers
same_tree korvo-yawpa.vst3 "$common/VST3"
same_tree korvo-yawpa.lv2 "$common/LV2"
clap_installed "$common/CLAP"
presets_installed "$factory"
entry_holds HKLM
plugins_load "$common/VST3" "$common/LV2"
uninstall_keeps_only_the_users "$common/VST3" "$common/LV2" 'C:\Program Files\Korvo.DIGITAL\Yawpa\uninstall.exe' HKLM AllUsers \
  "$factory"
clap_removed "$common/CLAP"
echo "installer: all users: installed over $version's predecessor, presets in $factory, loaded, uninstalled"

# ---- the current user only ----
prefix_start current-user
run "$setup" /S /CurrentUser
vst3=$(user_folder LOCALAPPDATA)/Programs/Common/VST3
lv2=$(user_folder APPDATA)/LV2
same_tree korvo-yawpa.vst3 "$vst3"
same_tree korvo-yawpa.lv2 "$lv2"
clap_installed "$(user_folder LOCALAPPDATA)/Programs/Common/CLAP"
[ ! -e "$(user_folder COMMONPROGRAMFILES)/VST3/korvo-yawpa.vst3" ] || fail "a per-user install wrote the system's folder"
factory="$(user_folder APPDATA)/VST3 Presets"
presets_installed "$factory"
[ ! -e "$(user_folder PROGRAMDATA)/VST3 Presets" ] || fail "a per-user install wrote the system's preset folder"
entry_holds HKCU
entry_gone HKLM
plugins_load "$vst3" "$lv2"
uninstall_keeps_only_the_users "$vst3" "$lv2" "$(bash "$wine_run" cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')\\Programs\\Korvo.DIGITAL\\Yawpa\\uninstall.exe" \
  HKCU CurrentUser "$factory"
clap_removed "$(user_folder LOCALAPPDATA)/Programs/Common/CLAP"
echo "installer: current user: installed, presets in $factory, loaded, uninstalled"

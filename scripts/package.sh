#!/usr/bin/env bash
# Writes the releases: for Windows x86-64 an installer and a zip, for Linux x86-64 a Debian
# package and a tar.gz. Each archive holds the three formats (korvo-yawpa.vst3, korvo-yawpa.lv2
# and the CLAP folder clap/korvo-yawpa, on Linux with the editor process yawpa-editor beside
# each binary) and a short install note; the tar.gz also an install.sh for the user's own
# plug-in folders.
# Usage: scripts/package.sh                  builds both targets, writes dist/
#        scripts/package.sh BUILD_DIR OUT_DIR  packages one built tree into OUT_DIR
# The version in the archive names is the CMake project version the tree was built with.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# The note that travels in every archive, for the system the archive is for.
install_note() {  # system version
  local system=$1 version=$2
  cat <<EOF
Yawpa $version for $system x86-64

This archive holds the plug-in in three formats. Copy each whole bundle folder (not only the
binary inside it) into the folder your host scans, then let the host rescan its plug-ins.
For CLAP the folder is clap/korvo-yawpa, which holds korvo-yawpa.clap and what its editor needs.

EOF
  if [ "$system" = Windows ]; then
    cat <<'EOF'
(korvo-yawpa-<version>-windows-x86_64-setup.exe, beside this archive, does it for you.)

  korvo-yawpa.vst3   into  C:\Program Files\Common Files\VST3
  korvo-yawpa.lv2    into  %COMMONPROGRAMFILES%\LV2  (all users) or  %APPDATA%\LV2  (you only)
  clap\korvo-yawpa   into  %COMMONPROGRAMFILES%\CLAP  (all users)
                     or  %LOCALAPPDATA%\Programs\Common\CLAP  (you only)

The factory presets for VST3 hosts are in vst3-presets\Korvo.DIGITAL\Yawpa, one folder per
category; the installer puts them in place with the VST3 plug-in. By hand, copy the folder
Korvo.DIGITAL (with everything in it) into
  %PROGRAMDATA%\VST3 Presets   (all users, e.g. C:\ProgramData\VST3 Presets)
  or  %APPDATA%\VST3 Presets   (you only)
and the host's preset browser lists them under Yawpa. Presets you save yourself go to
%USERPROFILE%\Documents\VST3 Presets\Korvo.DIGITAL\Yawpa. LV2 hosts find the same presets
inside korvo-yawpa.lv2 (presets.ttl) without anything to copy.

The editor needs only Microsoft's Edge WebView2 Runtime, which Windows 11 and current
Windows 10 already have (Settings, Apps lists it as "Microsoft Edge WebView2 Runtime").
On a Windows without it, install the Evergreen Runtime from
https://developer.microsoft.com/microsoft-edge/webview2/ and open the editor again. Until
then the plug-in works and hosts show their own parameter view instead of the editor.
EOF
  else
    cat <<'EOF'
  korvo-yawpa.vst3   into  ~/.vst3  (you only) or  /usr/lib/vst3  (all users)
  korvo-yawpa.lv2    into  ~/.lv2   (you only) or  /usr/lib/lv2   (all users)
  clap/korvo-yawpa   into  ~/.clap  (you only) or  /usr/lib/clap  (all users)

./install.sh copies all three, and the VST3 factory presets, into your own folders; ./install.sh
--uninstall removes them again. On Debian and Ubuntu the package korvo-yawpa_<version>_amd64.deb
installs them all for all users.

The factory presets for VST3 hosts are in vst3-presets/Korvo.DIGITAL/Yawpa, one folder per
category (install.sh and the package put them in place). By hand, copy the folder
Korvo.DIGITAL (with everything in it) into
  /usr/share/vst3/presets   (all users)
  or  ~/.vst3/presets       (you only; your own saved presets live there too)
and the host's preset browser lists them under Yawpa. LV2 hosts find the same presets inside
korvo-yawpa.lv2 (presets.ttl) without anything to copy.

The editor is shown by yawpa-editor, beside the plug-in in every bundle (keep it there), with
WebKitGTK 4.1 and GTK 3: on Debian and Ubuntu the package libwebkit2gtk-4.1-0 (it brings
libgtk-3-0), on Fedora webkit2gtk4.1. The plug-ins themselves need neither: without them
they work and hosts show their own parameter view instead of the editor.
EOF
  fi
}

# The plug-in binaries of a staged archive, each as "bundle/path inside it".
shipped_binaries() {  # system
  if [ "$1" = Windows ]; then
    echo korvo-yawpa.vst3/Contents/x86_64-win/korvo-yawpa.vst3 korvo-yawpa.lv2/korvo-yawpa.dll \
      clap/korvo-yawpa/korvo-yawpa.clap
  else
    echo korvo-yawpa.vst3/Contents/x86_64-linux/korvo-yawpa.so korvo-yawpa.vst3/Contents/x86_64-linux/yawpa-editor \
      korvo-yawpa.lv2/korvo-yawpa.so korvo-yawpa.lv2/yawpa-editor clap/korvo-yawpa/korvo-yawpa.clap \
      clap/korvo-yawpa/yawpa-editor
  fi
}

# The binaries travel without their debug information, which is most of their size. Each
# one's symbols stay in the build tree, BUILD_DIR/symbols/<bundle>/<file>.debug, and the
# shipped copy names that file (a debug link), so a debugger given the folder finds them.
strip_debug_information() {  # system stage_dir build_dir
  local system=$1 stage=$2 build=$3 objcopy=objcopy binary symbols
  [ "$system" = Windows ] && objcopy=x86_64-w64-mingw32-objcopy
  for binary in $(shipped_binaries "$system"); do
    [ -f "$stage/$binary" ] || continue  # an editor process the tree did not build: warned above
    symbols=$build/symbols/${binary%%/*}/$(basename "$binary").debug
    mkdir -p "$(dirname "$symbols")"
    # Written beside and renamed: two packagings of one tree (the tests run several) may meet.
    "$objcopy" --only-keep-debug "$stage/$binary" "$symbols.$$"
    mv -f "$symbols.$$" "$symbols"
    "$objcopy" --strip-debug --add-gnu-debuglink="$symbols" "$stage/$binary"
  done
}

# Packages one built tree: OUT_DIR/korvo-yawpa-<version>-<system>-x86_64.(zip|tar.gz), whose
# single top folder holds the three bundles and INSTALL.txt (and install.sh on Linux), and beside
# it the installer (Windows, ...-setup.exe) or the Debian package (Linux). Prints each path.
package_tree() {  # build_dir out_dir
  local build=$1 out=$2 version system format suffix
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
  [ -n "$version" ] || { echo "package: no project version in $build/CMakeCache.txt" >&2; return 1; }
  local vst3=$build/bundles/vst3/korvo-yawpa.vst3 lv2=$build/bundles/lv2/korvo-yawpa.lv2
  if [ -f "$vst3/Contents/x86_64-win/korvo-yawpa.vst3" ]; then
    system=Windows format=zip suffix=zip
  elif [ -f "$vst3/Contents/x86_64-linux/korvo-yawpa.so" ]; then
    system=Linux format=gnutar suffix=tar.gz
  else
    echo "package: no built VST3 module in $vst3" >&2
    return 1
  fi
  [ -f "$lv2/manifest.ttl" ] || { echo "package: no built LV2 bundle in $lv2" >&2; return 1; }
  local clap=$build/bundles/clap/korvo-yawpa
  [ -f "$clap/korvo-yawpa.clap" ] || { echo "package: no built CLAP plug-in in $clap" >&2; return 1; }
  # On Linux the editor opens only with its process beside each binary.
  if [ "$system" = Linux ]; then
    for editor in "$vst3/Contents/x86_64-linux/yawpa-editor" "$lv2/yawpa-editor" "$clap/yawpa-editor"; do
      [ -x "$editor" ] || echo "package: warning: no editor process $editor; the editor will not open" >&2
    done
  fi
  local name
  name=korvo-yawpa-$version-$(echo "$system" | tr '[:upper:]' '[:lower:]')-x86_64
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  local stage
  stage=$(mktemp -d)
  mkdir "$stage/$name"
  cp -R "$vst3" "$lv2" "$stage/$name/"
  mkdir "$stage/$name/clap"
  cp -R "$clap" "$stage/$name/clap/"
  # The VST3 factory presets, laid out as the factory folders hosts scan (INSTALL.txt says
  # where each system keeps them).
  [ -d "$build/bundles/vst3-presets" ] || { echo "package: no factory presets in $build/bundles/vst3-presets" >&2; return 1; }
  cp -R "$build/bundles/vst3-presets" "$stage/$name/vst3-presets"
  strip_debug_information "$system" "$stage/$name" "$(cd "$build" && pwd)"
  install_note "$system" "$version" >"$stage/$name/INSTALL.txt"
  [ "$system" = Linux ] && cp "$root/packaging/linux/install.sh" "$stage/$name/install.sh"
  rm -f "$out/$name.$suffix"
  if [ "$format" = zip ]; then
    (cd "$stage" && cmake -E tar cf "$out/$name.$suffix" --format=zip "$name")
  else
    (cd "$stage" && cmake -E tar czf "$out/$name.$suffix" --format=gnutar "$name")
  fi
  echo "$out/$name.$suffix"
  if [ "$system" = Windows ]; then
    bash "$root/packaging/windows/make_installer.sh" "$stage/$name" "$version" "$out/$name-setup.exe"
    echo "$out/$name-setup.exe"
  else
    bash "$root/packaging/linux/make_deb.sh" "$stage/$name" "$version" "$out"
  fi
  rm -rf "$stage"
}

if [ $# -eq 2 ]; then
  package_tree "$1" "$2"
  exit 0
fi
if [ $# -ne 0 ]; then
  echo "usage: scripts/package.sh [BUILD_DIR OUT_DIR]" >&2
  exit 2
fi

cd "$root"
bash scripts/setup.sh
for preset in windows linux; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
done
for preset in windows linux; do
  package_tree "build/$preset" dist | sed 's/^/package: /'
done

#!/usr/bin/env bash
# Builds the Debian package from a staged archive folder (the three bundles and the VST3 factory
# presets as the tar.gz holds them): the bundles go to /usr/lib/vst3, /usr/lib/lv2 and
# /usr/lib/clap, where
# hosts look system-wide, the presets to /usr/share/vst3/presets, the factory folder VST3 hosts
# scan for every user (data of no architecture, so below /usr/share); the plug-ins' own
# libraries are its dependencies, and the editor's WebKitGTK is recommended, not required
# (without it the plug-ins work and hosts show their own parameter view).
# usage: make_deb.sh STAGE_DIR VERSION OUT_DIR   (prints the package's path)
set -euo pipefail
stage=$(cd "$1" && pwd) version=$2 out=$(cd "$3" && pwd)
command -v dpkg-deb >/dev/null || { echo "make_deb: dpkg-deb is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/korvo-yawpa
mkdir -p "$tree/DEBIAN" "$tree/usr/lib/vst3" "$tree/usr/lib/lv2" "$tree/usr/lib/clap" "$tree/usr/share/vst3/presets" "$tree/usr/share/doc/korvo-yawpa"
cp -R "$stage/korvo-yawpa.vst3" "$tree/usr/lib/vst3/"
cp -R "$stage/korvo-yawpa.lv2" "$tree/usr/lib/lv2/"
cp -R "$stage/clap/korvo-yawpa" "$tree/usr/lib/clap/"
cp -R "$stage/vst3-presets/Korvo.DIGITAL" "$tree/usr/share/vst3/presets/"
# Plug-ins are loaded, never run: no execute bit on them, as on every shared library; the
# editor process is a program.
find "$tree/usr" -type d -exec chmod 755 {} +
find "$tree/usr" -type f -exec chmod 644 {} +
find "$tree/usr" -type f -name yawpa-editor -exec chmod 755 {} +
# The symbol table too goes: a package's binaries carry none (the build tree keeps them).
find "$tree/usr" -type f \( -name '*.so' -o -name '*.clap' -o -name yawpa-editor \) -exec strip --strip-unneeded --remove-section=.comment \
  --remove-section=.note {} +

cat >"$tree/usr/share/doc/korvo-yawpa/copyright" <<'EOF'
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Yawpa
Upstream-Contact: Korvo.DIGITAL <support@korvo.digital>
Source: https://korvo.digital

Files: *
Copyright: 2026-2027 Korvo.DIGITAL
License: proprietary
 All rights reserved by Korvo.DIGITAL.
EOF
printf 'korvo-yawpa (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- Korvo.DIGITAL <support@korvo.digital>  %s\n' \
  "$version" "$version" "$(LC_ALL=C date -u -R)" | gzip -9n >"$tree/usr/share/doc/korvo-yawpa/changelog.gz"
chmod 644 "$tree/usr/share/doc/korvo-yawpa/"*

# What the binaries link, as Debian's tools read it: the plug-ins' libraries are needed, the
# editor's only recommended.
mkdir -p "$work/debian"
printf 'Source: korvo-yawpa\n\nPackage: korvo-yawpa\nArchitecture: amd64\n' >"$work/debian/control"
plugins=$(find "$tree/usr" -type f \( -name '*.so' -o -name '*.clap' \))
editors=$(find "$tree/usr" -type f -name yawpa-editor)
(cd "$work" && dpkg-shlibdeps -O -dDepends $plugins ${editors:+-dRecommends $editors}) >"$work/substvars" 2>"$work/shlibdeps.log" ||
  { cat "$work/shlibdeps.log" >&2; exit 1; }
depends=$(sed -n 's/^shlibs:Depends=//p' "$work/substvars")
recommends=$(sed -n 's/^shlibs:Recommends=//p' "$work/substvars")

cat >"$tree/DEBIAN/control" <<EOF
Package: korvo-yawpa
Version: $version
Architecture: amd64
Maintainer: Korvo.DIGITAL <support@korvo.digital>
Installed-Size: $(du -sk "$tree/usr" | cut -f1)
Depends: $depends
Recommends: $recommends
Section: sound
Priority: optional
Homepage: https://korvo.digital
Description: mono wah modelled on the human vocal tract (LV2, VST3 and CLAP)
 Yawpa is an audio effect: three formant band-passes, tuned like the first
 three formants of a voice, move with a virtual pedal, which an LFO (free or
 locked to the host's tempo), an envelope follower or a MIDI expression pedal
 can push. This package installs the LV2 plug-in, the VST3 module, with its
 factory presets, and the CLAP plug-in for every user; their web editor needs
 WebKitGTK.
EOF
deb=$out/korvo-yawpa_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
echo "$deb"

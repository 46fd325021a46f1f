#!/usr/bin/env bash
# The Debian package: lintian finds no error in it, it lists every VST3 factory preset in the
# system's factory folder, and in a minimal Debian 12 (bootstrapped once into a cache folder,
# copied afresh for each run) it installs with dpkg -i, lilv's lv2ls and our VST3 host find the
# plug-ins in the system's folders, the CLAP folder is whole in /usr/lib/clap, the presets are there with the build's bytes, and dpkg -r
# removes it all.
# Needs root (debootstrap and chroot); exits 77, which CTest reads as skipped, without it.
# usage: check_deb.sh BUILD_DIR WORK_DIR VST3_CHECK URI
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1 work=$2 vst3_check=$3 uri=$4
fail() { echo "deb: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/out"
bash "$root/scripts/package.sh" "$build" "$work/out" >"$work/package.log"
deb=$(ls "$work"/out/*.deb)

lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian found errors"; }
! grep -q '^E: ' "$work/lintian.log" || { cat "$work/lintian.log" >&2; fail "lintian found errors"; }
echo "deb: lintian: $(grep -c '^[EW]: ' "$work/lintian.log" || true) warnings, no error"

# Each of the build's presets, and no other file, below /usr/share/vst3/presets, each a plain
# file of root's that everyone reads.
presets=$build/bundles/vst3-presets
factory=/usr/share/vst3/presets
[ "$(find "$presets/Korvo.DIGITAL/Yawpa" -name '*.vstpreset' | wc -l)" -ge 24 ] || fail "the build has no factory bank in $presets"
(cd "$presets" && find . -type f | sed "s|^\.|.$factory|" | LC_ALL=C sort) >"$work/presets-built"
dpkg-deb --fsys-tarfile "$deb" | tar -tf - | grep -F ".$factory/" | grep -v '/$' | LC_ALL=C sort |
  diff "$work/presets-built" - || fail "the package's presets are not the build's"
dpkg-deb --fsys-tarfile "$deb" | tar -tvf - | grep -F ".$factory/" | grep '^-' >"$work/presets-listed"
! awk '$1 != "-rw-r--r--" || $2 != "root/root"' "$work/presets-listed" | grep . || fail "presets with another mode or owner"

[ "$(id -u)" -eq 0 ] || { echo "deb: the installation needs root (chroot); skipped"; exit 77; }
# The minimal system, with lilv's tools: bootstrapped from this machine's Debian mirror once.
cache=${YAWPA_DEBIAN_ROOT:-${TMPDIR:-/tmp}/yawpa-debian-minbase}
if [ ! -x "$cache/usr/bin/lv2ls" ]; then
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  [ -n "$mirror" ] || mirror=$(awk '$1=="deb"{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  [ -n "$mirror" ] || fail "no Debian mirror configured"
  rm -rf "$cache.tmp"
  debootstrap --variant=minbase --include=lilv-utils bookworm "$cache.tmp" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -5 "$work/debootstrap.log" >&2; fail "debootstrap failed"; }
  rm -rf "$cache"
  mv "$cache.tmp" "$cache"
fi
system=$work/system
cp -a "$cache" "$system"
cp "$deb" "$system/tmp/korvo-yawpa.deb"
cp "$vst3_check" "$system/tmp/vst3_package_check"
in_system() { chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

in_system dpkg -i /tmp/korvo-yawpa.deb >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
in_system lv2ls | grep -qx "$uri" || fail "lv2ls does not find $uri"
for file in korvo-yawpa.clap yawpa-editor Resources/index.html; do
  [ -f "$system/usr/lib/clap/korvo-yawpa/$file" ] || fail "the CLAP folder lacks $file in /usr/lib/clap/korvo-yawpa"
done
in_system /tmp/vst3_package_check /usr/lib/vst3/korvo-yawpa.vst3/Contents/x86_64-linux/korvo-yawpa.so >/dev/null ||
  fail "our VST3 host does not load the installed module"
diff -r "$presets/Korvo.DIGITAL" "$system$factory/Korvo.DIGITAL" >"$work/presets.diff" ||
  { cat "$work/presets.diff" >&2; fail "the installed presets differ from the build's"; }
in_system dpkg -r korvo-yawpa >>"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -r failed"; }
for bundle in /usr/lib/vst3/korvo-yawpa.vst3 /usr/lib/lv2/korvo-yawpa.lv2 /usr/lib/clap/korvo-yawpa $factory/Korvo.DIGITAL; do
  [ ! -e "$system$bundle" ] || fail "dpkg -r left $bundle"
done
rm -rf "$system"
echo "deb: installs into a minimal Debian, lv2ls and our VST3 host find the plug-ins, the presets are in $factory, dpkg -r removes them"

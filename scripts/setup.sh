#!/usr/bin/env bash
# Installs, from Debian's packages, everything the build, the demo and the tests need.
# Quick when everything is already there: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3
  g++-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine64 xvfb xauth
  googletest libgtest-dev libbenchmark-dev
  libsndfile1-dev sox libsox-fmt-all
  lv2-dev liblilv-dev lilv-utils sordi
  clang libclang-rt-14-dev binutils-mingw-w64-x86-64
  lld chromium
  libwebkit2gtk-4.1-dev libx11-dev xdotool x11-utils x11-apps jalv jackd2 libjack-jackd2-dev
  qtractor
  nsis lintian debootstrap
)

# The editor page's browser tests run on Node 18 or newer with npm. Debian's nodejs and npm
# only where none is present: some machines carry another Node whose packages conflict.
node_ok() {
  command -v node >/dev/null && command -v npm >/dev/null &&
    [ "$(node -e 'console.log(process.versions.node.split(".")[0])' 2>/dev/null || echo 0)" -ge 18 ]
}
node_ok || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The browser tests' npm packages, exactly as locked; again only when the lock changed.
# Playwright drives Debian's Chromium and never downloads a browser of its own.
page_tests="$(dirname "$0")/../page/tests"
if [ ! -f "$page_tests/node_modules/.package-lock.json" ] ||
   [ "$page_tests/package-lock.json" -nt "$page_tests/node_modules/.package-lock.json" ]; then
  echo "setup: installing the browser tests' npm packages" >&2
  # Node trusts only its own built-in authorities unless told otherwise; machines behind a
  # proxy with an authority of its own carry it in the system's store, so npm trusts that too.
  system_cas=/etc/ssl/certs/ca-certificates.crt
  [ -n "${NODE_EXTRA_CA_CERTS:-}" ] || [ ! -f "$system_cas" ] || export NODE_EXTRA_CA_CERTS="$system_cas"
  (cd "$page_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi

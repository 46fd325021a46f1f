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
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

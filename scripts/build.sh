#!/usr/bin/env bash
# Installs what is missing, builds every deliverable for Linux and Windows, writes the release
# archives into dist/ (scripts/package.sh), then runs the demo.
# Usage: scripts/build.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh
for preset in linux windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
for preset in windows linux; do
  bash scripts/package.sh "build/$preset" dist | sed 's/^/package: /'
done
bash scripts/demo.sh build/linux

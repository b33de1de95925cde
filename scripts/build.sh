#!/usr/bin/env bash
# Configures and builds into the given folder (default: build). Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/bounded.sh
dir=${1:-build}
shift || true
bounded "$dir: configure" 600 \
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELDRA_WERROR=ON "$@"
bounded "$dir: build" 2700 cmake --build "$dir" -j "$(nproc)"

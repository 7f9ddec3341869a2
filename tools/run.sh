#!/usr/bin/env bash
# Builds Calmora and runs it against the stand-in web service.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CALMORA_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "run: the desktop program is not built yet; the libraries and the bundle folder are in $build/Calmora.app"

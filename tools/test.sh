#!/usr/bin/env bash
# Builds every library, program and test with AddressSanitizer, UBSan and warnings as errors, then runs
# every test. Usage: tools/test.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CALMORA_TEST_BUILD_DIR:-build-test}
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCALMORA_SANITIZE=ON -DCALMORA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 "$@"

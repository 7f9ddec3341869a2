#!/usr/bin/env bash
# Measures CI as a fresh machine runs it: a clean clone of this checkout's HEAD runs .ci/run pinned to the
# given cores, without a compiler cache, and the step lines of tools/test.sh (wall time, CPU time) are
# printed at the end.
# Usage: tools/measure-ci.sh [CORES]   e.g. tools/measure-ci.sh 0,1   (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
cores=${1:-0-$(($(nproc --all) - 1))}
clone=$(mktemp -d /tmp/calmora-ci.XXXXXX)
git clone -q . "$clone"
log=$clone.log
echo "measure-ci: $clone on cores $cores, log $log"
start=$(date +%s)
status=0
(cd "$clone" && CI=true CCACHE_DISABLE=1 taskset -c "$cores" bash .ci/run </dev/null) >"$log" 2>&1 || status=$?
echo "measure-ci: .ci/run ended with $status after $(($(date +%s) - start)) s on $(taskset -c "$cores" nproc) cores"
grep -A2 '^test: .* done at' "$log" || true
grep -E '^(Total Test time|[0-9]+% tests passed)' "$log" || true
exit "$status"

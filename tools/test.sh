#!/usr/bin/env bash
# Builds every library, program and test with AddressSanitizer, UBSan and warnings as errors, then runs
# every test. Then builds the threaded tests once more with ThreadSanitizer and runs them.
# Usage: tools/test.sh [ctest arguments...]   (CALMORA_SKIP_TSAN=1 leaves out the second step)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CALMORA_TEST_BUILD_DIR:-build-test}
jobs=$(nproc)
# A compiler cache, where one is installed, makes a second build of the same sources (another work tree,
# the ThreadSanitizer step) cheap; CI's fresh machine builds without it.
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# What each step cost, for CI's log and tools/measure-ci.sh: wall time since the start, and the CPU time
# of every program the steps ran.
step_done() {
  echo "test: $1 done at ${SECONDS}s wall; CPU so far (user system) of the script, then of what it ran:"
  times
}
# The benchmarks are left out: nothing here runs them (bench/README.md builds them on their own).
cmake -S . -B "$build" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DCALMORA_SANITIZE=ON -DCALMORA_WERROR=ON \
  -DCALMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"
step_done "build"
# The slowest tests take about two minutes under the sanitizers on a busy machine; the limit leaves them
# room and still ends a test that hangs.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "$@"
step_done "tests"

if [[ "${CALMORA_SKIP_TSAN:-0}" == 1 ]]; then
  exit 0
fi
# The test files whose code runs on several threads: the background pool and serial queue, the socket
# listener, the helper link's transport, the main program's requests to the helper, the helper's
# request service, the synchroniser, the session runner and its container, the website blocker's checks
# (also at rest) and its tab watch, the local file server (also when memory runs out) and the local
# proxy. Each folder's tests are one program (tests/CMakeLists.txt); a file's tests are picked out by
# the suites it declares.
threaded_tests=(
  platform/backgroundThreads
  platform/unixSocketListener
  helperlink/helperLinkTransport
  helperlink/mainProgramSide
  block/helperService
  block/blockExecutorContainer
  block/sessionRunner
  block/blockWebsiteExecutor
  block/websiteCheckAtRest
  block/devToolsBrowserTabs
  block/localFileServer
  block/outofmemory/headGatedServer
  network/dataSynchronizer
  block/httpproxy/connectHandler
  block/httpproxy/glueHandler
  block/httpproxy/proxyHttpServer
  block/httpproxy/proxyListener
)
program_of() { local folder=${1%/*}; echo "${folder//\//_}_tests"; }
suites_filter() {
  local suites
  suites=$(grep -oE '^\s*(TYPED_)?TEST(_F|_P)?\(\s*\w+' "tests/$1_test.cpp" | sed -E 's/.*\(\s*//' | sort -u)
  local filter=()
  for suite in $suites; do filter+=("$suite.*" "*/$suite.*"); done
  (IFS=:; echo "${filter[*]}")
}
programs=()
for test in "${threaded_tests[@]}"; do programs+=("$(program_of "$test")"); done
mapfile -t programs < <(printf '%s\n' "${programs[@]}" | sort -u)
tsan_build=${CALMORA_TSAN_BUILD_DIR:-build-tsan}
echo "test: ThreadSanitizer build of ${programs[*]}"
cmake -S . -B "$tsan_build" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DCALMORA_TSAN=ON -DCALMORA_WERROR=ON \
  -DCALMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan_build" -j "$jobs" --target "${programs[@]}"
step_done "ThreadSanitizer build"
failed=()
for test in "${threaded_tests[@]}"; do
  echo "test: $test under ThreadSanitizer"
  if ! TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp" \
    "$tsan_build/tests/$(program_of "$test")" --gtest_brief=1 --gtest_filter="$(suites_filter "$test")"; then
    failed+=("$test")
  fi
done
step_done "ThreadSanitizer tests"
if ((${#failed[@]} > 0)); then
  echo "test: failed under ThreadSanitizer: ${failed[*]}"
  exit 1
fi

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
# The AddressSanitizer build compiles with Clang: under the sanitizers it compiles these sources in about
# two thirds of GCC's processor time. The ThreadSanitizer build keeps GCC, whose runtime (a shared
# library) runs on this kernel as it is; Clang 14's does not. tools/run.sh keeps the system's compiler.
compiler=(-DCMAKE_CXX_COMPILER=clang++-14)
# What each step cost, for CI's log and tools/measure-ci.sh: wall time since the start, and the CPU time
# of every program the steps ran.
step_done() {
  echo "test: $1 done at ${SECONDS}s wall; CPU so far (user system) of the script, then of what it ran:"
  times
}
# The benchmarks are left out: nothing here runs them (bench/README.md builds them on their own).
# The sanitizers' reports need file and line, not the variables and types of a debugger: line tables only
# make both builds' compilers and linker about a sixth cheaper.
cmake -S . -B "$build" "${compiler[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DCALMORA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCALMORA_WERROR=ON -DCALMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"
step_done "build"

# The test files whose code runs on several threads: the website blocker's (browser tabs, local file
# server, session runner, proxy, checks at rest and in session, request service), the synchroniser's, the
# helper link's, the socket listener's and the background pool's. Slowest first under ThreadSanitizer, so
# that the jobs below end close together. Each folder's tests are one program (tests/CMakeLists.txt); a
# file's tests are picked out by the suites it declares.
threaded_tests=(
  block/devToolsBrowserTabs
  block/localFileServer
  block/sessionRunner
  block/httpproxy/glueHandler
  network/dataSynchronizer
  block/websiteCheckAtRest
  helperlink/helperLinkTransport
  block/httpproxy/proxyHttpServer
  helperlink/mainProgramSide
  block/blockWebsiteExecutor
  block/httpproxy/connectHandler
  platform/unixSocketListener
  block/helperService
  platform/backgroundThreads
  block/outofmemory/headGatedServer
  block/httpproxy/proxyListener
  block/blockExecutorContainer
)
# The browser tests take as long under ThreadSanitizer as all the others together: they run in shards
# (GoogleTest's own), twice as many as jobs run at once. With as many shards as jobs, the slowest of them took
# nearly three times as long as the quickest on a crowded machine, and alone bounded the step.
sharded_tests=(block/devToolsBrowserTabs)
program_of() { local folder=${1%/*}; echo "${folder//\//_}_tests"; }
suites_of() { grep -oE '^\s*(TYPED_)?TEST(_F|_P)?\(\s*\w+' "tests/$1_test.cpp" | sed -E 's/.*\(\s*//' | sort -u; }
suites_filter() {
  local filter=()
  for suite in "$@"; do filter+=("$suite.*" "*/$suite.*"); done
  (IFS=:; echo "${filter[*]}")
}
tsan=1
[[ "${CALMORA_SKIP_TSAN:-0}" == 1 ]] && tsan=0
tsan_build=${CALMORA_TSAN_BUILD_DIR:-build-tsan}
if ((tsan)); then
  programs=()
  for test in "${threaded_tests[@]}"; do programs+=("$(program_of "$test")"); done
  mapfile -t programs < <(printf '%s\n' "${programs[@]}" | sort -u)
  echo "test: ThreadSanitizer build of ${programs[*]}, beside the tests"
  # Only the threaded test files are compiled into their folders' programs.
  cmake -S . -B "$tsan_build" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCALMORA_TSAN=ON \
    -DCALMORA_WERROR=ON -DCALMORA_BUILD_BENCH=OFF -DCALMORA_TEST_FILES="$(IFS=';'; echo "${threaded_tests[*]}")" >/dev/null
  # The tests wait on browsers, timers and sockets much of the time: the second build runs beside them at
  # idle priority and takes only the processor time they leave. (Beside the first build it took more of the
  # first build's time than it saved on a machine whose other cores were busy.) In a session of its own,
  # so that a failed test run ends its compilers too.
  idle=(nice -n 19)
  if command -v chrt >/dev/null; then idle=(chrt --idle 0); fi
  tsan_log="$tsan_build/build.log"
  "${idle[@]}" setsid cmake --build "$tsan_build" -j "$jobs" --target "${programs[@]}" >"$tsan_log" 2>&1 &
  tsan_pid=$!
  trap 'kill -- "-$tsan_pid" 2>/dev/null || true' EXIT
fi

# The slowest tests take about two minutes under the sanitizers on a busy machine; the limit leaves them
# room and still ends a test that hangs. They wait on browsers, timers and sockets part of the time: with a
# test per core a busy machine's cores stood idle a quarter of the step, so half as many again run at once.
# A failed test's output is printed again at the end, where a long log's tail shows it (as CI keeps it).
if ! ctest --test-dir "$build" --output-on-failure -j "$((jobs + (jobs + 1) / 2))" --timeout 600 "$@"; then
  echo "test: the output of each failed test once more:"
  awk '/^[0-9]+\/[0-9]+ Testing: /{section=""; within=1} within{section=section $0 ORS}
       within && /" time elapsed: /{if (section !~ /\nTest Passed\.\n/) printf "%s", section; within=0}' \
    "$build/Testing/Temporary/LastTest.log"
  exit 1
fi
step_done "tests"
if ((!tsan)); then
  exit 0
fi

if ! wait "$tsan_pid"; then
  trap - EXIT
  cat "$tsan_log"
  echo "test: the ThreadSanitizer build failed"
  exit 1
fi
trap - EXIT
tail -n 1 "$tsan_log"
step_done "ThreadSanitizer build"
# Each test file (or shard of one) is a job; its output and status go to files of its own and are printed
# in order once all end. The tests wait much of the time, so twice as many jobs run as there are cores, up
# to eight: on eight cores sixteen at once (sixteen browsers) took 169 s against 164 s for eight, and
# crowded the machine enough that pages took over a minute to show their first message.
tsan_logs="$tsan_build/test-logs"
rm -rf "$tsan_logs"
mkdir -p "$tsan_logs"
lanes=$((2 * jobs < 8 ? 2 * jobs : 8))
shards=$((2 * lanes))
jobs_under_tsan=()
for test in "${threaded_tests[@]}"; do
  if [[ " ${sharded_tests[*]} " == *" $test "* ]]; then
    for ((shard = 0; shard < shards; shard++)); do jobs_under_tsan+=("$test:$shard"); done
  else
    jobs_under_tsan+=("$test")
  fi
done
run_under_tsan() {
  local test=${1%%:*} shard=() suites log="$tsan_logs/${1//[\/:]/_}"
  if [[ "$1" == *:* ]]; then shard=(GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="${1#*:}"); fi
  mapfile -t suites < <(suites_of "$test")
  if env "${shard[@]}" TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp" \
    "$tsan_build/tests/$(program_of "$test")" --gtest_brief=1 --gtest_filter="$(suites_filter "${suites[@]}")" \
    >"$log.out" 2>&1; then
    echo passed >"$log.status"
  else
    echo failed >"$log.status"
  fi
}
running=0
for job in "${jobs_under_tsan[@]}"; do
  if ((running >= lanes)); then
    wait -n
    running=$((running - 1))
  fi
  run_under_tsan "$job" &
  running=$((running + 1))
done
wait
# The failed jobs' output comes last, where a long log's tail shows it.
failed=()
for job in "${jobs_under_tsan[@]}"; do
  if [[ "$(cat "$tsan_logs/${job//[\/:]/_}.status" 2>/dev/null)" == passed ]]; then
    echo "test: $job under ThreadSanitizer"
    cat "$tsan_logs/${job//[\/:]/_}.out"
  else
    failed+=("$job")
  fi
done
for job in "${failed[@]}"; do
  echo "test: $job under ThreadSanitizer, failed"
  cat "$tsan_logs/${job//[\/:]/_}.out"
done
step_done "ThreadSanitizer tests"
if ((${#failed[@]} > 0)); then
  echo "test: failed under ThreadSanitizer: ${failed[*]}"
  exit 1
fi

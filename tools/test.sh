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
cmake -S . -B "$build" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DCALMORA_SANITIZE=ON -DCALMORA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 "$@"

if [[ "${CALMORA_SKIP_TSAN:-0}" == 1 ]]; then
  exit 0
fi
# The tests whose code runs on several threads: the background pool and serial queue, the socket
# listener, the helper link's transport, the helper's request service, the synchroniser, the session
# runner and its container, the website blocker's checks and its tab watch, and the local proxy.
threaded_tests=(
  platform_backgroundThreads_test
  platform_unixSocketListener_test
  helperlink_helperLinkTransport_test
  block_helperService_test
  block_blockExecutorContainer_test
  block_sessionRunner_test
  block_blockWebsiteExecutor_test
  block_websiteCheckAtRest_test
  block_devToolsBrowserTabs_test
  network_dataSynchronizer_test
  block_httpproxy_connectHandler_test
  block_httpproxy_glueHandler_test
  block_httpproxy_proxyHttpServer_test
  block_httpproxy_proxyListener_test
)
tsan_build=${CALMORA_TSAN_BUILD_DIR:-build-tsan}
echo "test: ThreadSanitizer build of ${threaded_tests[*]}"
cmake -S . -B "$tsan_build" "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DCALMORA_TSAN=ON -DCALMORA_WERROR=ON \
  -DCALMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan_build" -j "$jobs" --target "${threaded_tests[@]}"
failed=()
for test in "${threaded_tests[@]}"; do
  echo "test: $test under ThreadSanitizer"
  if ! TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp" \
    "$tsan_build/tests/$test" --gtest_brief=1; then
    failed+=("$test")
  fi
done
if ((${#failed[@]} > 0)); then
  echo "test: failed under ThreadSanitizer: ${failed[*]}"
  exit 1
fi

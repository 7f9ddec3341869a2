#!/usr/bin/env bash
# Builds what running Calmora needs, starts the stand-in web service on loopback with the base folder's
# service.json pointing at it, signs the test account in and starts the helper directly.
# Tests and benchmarks are not built here (tools/test.sh builds and runs those).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CALMORA_BUILD_DIR:-build}
web_port=${CALMORA_STANDIN_WEB_PORT:-8480}
identity_port=${CALMORA_STANDIN_IDENTITY_PORT:-8481}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
service_json="$data_home/Calmora/service.json"
backup="$service_json.before-run"

echo "run: configuring $build (release build with debug information, no tests, no benchmarks)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALMORA_BUILD_TESTS=OFF -DCALMORA_BUILD_BENCH=OFF \
  >/dev/null
targets=(calmora-standin calmora-helperctl bundle_resources)
available=$(cmake --build "$build" --target help)
for program in Calmora CalmoraHelper; do
  if grep -qx "\.\.\. $program" <<<"$available"; then targets+=("$program"); fi
done
echo "run: building ${targets[*]} (the first build takes a few minutes)"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

mkdir -p "$data_home/Calmora"
chmod 700 "$data_home/Calmora"
# A service.json of your own is kept aside (once) so it can be put back.
if [[ -f "$service_json" && ! -f "$backup" ]]; then
  cp -p "$service_json" "$backup"
fi
echo "run: stand-in service on 127.0.0.1:$web_port (web API) and :$identity_port (identity); account ada@example.com / Secret-123"
echo "run: the bundle folder is $build/Calmora.app"
"$build/tools/standin/calmora-standin" --data "$build/standin.db" \
  --web-port "$web_port" --identity-port "$identity_port" \
  --resources resources --user ada@example.com:Secret-123 \
  --write-service-json "$service_json" &
standin=$!
helper_program="$build/Calmora.app/Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper"
helperctl="$build/tools/helperctl/calmora-helperctl"
helper=
trap 'kill $standin $helper 2>/dev/null || true' EXIT INT TERM
# The helper, started directly, with the test account signed in.
until "$helperctl" sign-in ada@example.com Secret-123 >/dev/null 2>&1; do
  kill -0 $standin 2>/dev/null || exit 1
  sleep 0.5
done
"$helper_program" &
helper=$!
echo "run: helper started (log: $data_home/Calmora/log/helper.log)"
echo "run: start a 25-minute session:  $helperctl start 25"
echo "run: the running session:         $helperctl query"
echo "run: stop it:                     $helperctl stop"
echo "run: Ctrl-C stops the stand-in and the helper (or: kill $$)"
if [[ -f "$backup" ]]; then
  echo "run: afterwards, to talk to the real service again: mv '$backup' '$service_json'"
else
  echo "run: afterwards, to talk to the real service again: rm '$service_json'"
fi
wait $standin

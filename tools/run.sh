#!/usr/bin/env bash
# Builds Calmora and starts the stand-in web service on loopback, with the base folder's service.json
# pointing at it, so the programs talk to the stand-in instead of the real service.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CALMORA_BUILD_DIR:-build}
web_port=${CALMORA_STANDIN_WEB_PORT:-8480}
identity_port=${CALMORA_STANDIN_IDENTITY_PORT:-8481}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

mkdir -p "$data_home/Calmora"
chmod 700 "$data_home/Calmora"
echo "run: stand-in service on 127.0.0.1:$web_port (web API) and :$identity_port (identity); account ada@example.com / Secret-123"
echo "run: the bundle folder is $build/Calmora.app"
"$build/tools/standin/calmora-standin" --data "$build/standin.db" \
  --web-port "$web_port" --identity-port "$identity_port" \
  --resources resources --user ada@example.com:Secret-123 \
  --write-service-json "$data_home/Calmora/service.json" &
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
echo "run: helper started (log: $data_home/Calmora/log/helper.log); Ctrl-C stops both"
echo "run: start a 25-minute session:  $helperctl start 25"
echo "run: the running session:         $helperctl query"
echo "run: stop it:                     $helperctl stop"
wait $standin

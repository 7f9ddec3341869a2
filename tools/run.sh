#!/usr/bin/env bash
# Builds Calmora, starts the stand-in web service on loopback (with the base folder's service.json
# pointing at it) and then the desktop program, whose launch installs and starts the helper. The program
# opens on the current X display; on a machine without one, run this under xvfb-run (see README).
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
service_json="$data_home/Calmora/service.json"
rm -f "$service_json"
echo "run: stand-in service on 127.0.0.1:$web_port (web API) and :$identity_port (identity); account ada@example.com / Secret-123"
"$build/tools/standin/calmora-standin" --data "$build/standin.db" \
  --web-port "$web_port" --identity-port "$identity_port" \
  --resources resources --user ada@example.com:Secret-123 \
  --write-service-json "$service_json" &
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT

# The programs read service.json at start: wait until the stand-in has written it.
for _ in $(seq 1 100); do
  [[ -s "$service_json" ]] && break
  kill -0 "$standin" 2>/dev/null || { echo "run: the stand-in service did not start" >&2; exit 1; }
  sleep 0.1
done

echo "run: starting Calmora (it installs the helper as a user service and starts it)"
"$build/Calmora.app/Contents/MacOS/Calmora" "$@"

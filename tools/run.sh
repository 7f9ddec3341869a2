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
echo "run: the desktop program and the helper program are not built yet; the bundle folder is $build/Calmora.app"
exec "$build/tools/standin/calmora-standin" --data "$build/standin.db" \
  --web-port "$web_port" --identity-port "$identity_port" \
  --resources resources --user ada@example.com:Secret-123 \
  --write-service-json "$data_home/Calmora/service.json"

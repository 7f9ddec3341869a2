#!/usr/bin/env bash
# Builds what running Calmora needs, starts the stand-in web service on loopback with the base folder's
# service.json pointing at it, starts the helper directly, signs the test account in (when nobody is
# signed in) and then starts the desktop program Calmora on the current X display (on a machine without one: xvfb-run -a bash tools/run.sh).
# Calmora may be closed and started again (a language change restarts it): the stand-in and the helper
# keep running, with any session, until Ctrl-C here stops them, and Calmora with them (a restarted one too).
# Tests and benchmarks are not built here (tools/test.sh builds and runs those).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${CALMORA_BUILD_DIR:-build}
web_port=${CALMORA_STANDIN_WEB_PORT:-8480}
identity_port=${CALMORA_STANDIN_IDENTITY_PORT:-8481}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}
base="$data_home/Calmora"
service_json="$base/service.json"
backup="$service_json.before-run"
standin_base="http://127.0.0.1:$web_port"

echo "run: configuring $build (release build with debug information, no tests, no benchmarks)"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALMORA_BUILD_TESTS=OFF -DCALMORA_BUILD_BENCH=OFF \
  >/dev/null
targets=(calmora-standin calmora-helperctl bundle_resources)
available=$(cmake --build "$build" --target help)
for program in Calmora CalmoraHelper; do
  if grep -qx "\.\.\. $program" <<<"$available"; then targets+=("$program"); fi
done
echo "run: building ${targets[*]} (the first build takes 10 to 20 minutes on two cores, less with more)"
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

mkdir -p "$base"
chmod 700 "$base"
# A service.json of your own is kept aside (once) so it can be put back; the one an earlier run wrote
# points at the stand-in and is not yours.
if [[ -f "$service_json" && ! -f "$backup" ]] && ! grep -q "\"$standin_base\"" "$service_json"; then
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
calmora_program="$(realpath "$build")/Calmora.app/Contents/MacOS/Calmora"
helper=
calmora=
# Calmora of this build, ours, however it was started: a language change starts it anew, detached, so the
# one started here is not the one running any more.
running_calmora() {
  local pid program
  for pid in $(pgrep -u "$(id -u)" -x Calmora || true); do
    program=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    [[ "${program% (deleted)}" == "$calmora_program" ]] && echo "$pid"
  done
  return 0
}
stop() {
  trap - EXIT INT TERM
  echo
  echo "run: stopping Calmora, the helper and the stand-in"
  kill $standin $helper $calmora $(running_calmora) 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT INT TERM

# The helper first, so that signing in reaches it at once. One that serves this user already (its user
# service, or one an earlier run left) is used and left running: a second would find the link taken.
if "$helperctl" version >/dev/null 2>&1; then
  echo "run: a helper already serves this user; using it (log: $base/log/helper.log), Ctrl-C leaves it running"
else
  "$helper_program" &
  helper=$!
  until "$helperctl" version >/dev/null 2>&1; do
    kill -0 $helper 2>/dev/null || { echo "run: the helper ended; see $base/log/helper.log"; exit 1; }
    sleep 0.2
  done
  echo "run: helper started (log: $base/log/helper.log)"
fi
# The test account only where nobody is signed in: an account signed in earlier (your own, made on the
# stand-in's sign-up page, or the test account from an earlier run) stays.
# (The user's folder is named by the id without the characters \ / : * ? " < > |.)
signed_in=
if [[ -s "$base/currentUser" ]]; then signed_in=$(tr -d '[:space:]' <"$base/currentUser"); fi
user_folder="$base/users/$(printf '%s' "$signed_in" | tr -d '\\/:*?"<>|')"
if [[ -n "$signed_in" && -f "$user_folder/user.json" ]]; then
  echo "run: keeping the account signed in already ($signed_in); log out in Calmora to use the test account"
else
  until "$helperctl" sign-in ada@example.com Secret-123 >/dev/null 2>&1; do
    kill -0 $standin 2>/dev/null || { echo "run: the stand-in ended"; exit 1; }
    sleep 0.2
  done
  echo "run: signed in as ada@example.com (blocklists \"Work\" and \"Social\")"
fi
if [[ -n "$signed_in" && -f "$user_folder/user.json" ]]; then
  echo "run: start a 25-minute session:            $helperctl start 25 NAME   (NAME: one of the account's" \
    "blocklists; a name it has none of is refused with the names there are)"
else
  echo "run: start a 25-minute session of \"Work\":  $helperctl start 25"
  echo "run: or of \"Social\":                       $helperctl start 5 Social"
fi
echo "run: the running session:                  $helperctl query"
echo "run: stop it:                              $helperctl stop"
echo
echo "run: afterwards, everything this left behind:"
echo "run:   when Calmora installed them (at a start where no other helper served): the helper's copy" \
  "$base/CalmoraHelper.app and its user units"
echo "run:   $config_home/systemd/user/com.calmora.CalmoraHelper.socket and .service"
echo "run:   the settings $base/service.json, $base/config.json and $config_home/Calmora/Calmora.conf"
echo "run:   the data $base (signed-in user, sessions, schedules, blocklists, logs)"
if [[ -f "$backup" ]]; then
  echo "run: to talk to the real service again:  mv '$backup' '$service_json'"
else
  echo "run: to talk to the real service again:  rm '$service_json'"
fi
echo "run: to remove all of it:"
echo "run:   systemctl --user disable --now com.calmora.CalmoraHelper.socket com.calmora.CalmoraHelper.service;" \
  "rm -f '$config_home'/systemd/user/com.calmora.CalmoraHelper.{socket,service};" \
  "systemctl --user daemon-reload; rm -rf '$base' '$config_home/Calmora'"
echo
echo "run: starting Calmora; closing it leaves the helper and the stand-in running (with any session)," \
  "Ctrl-C here stops them and Calmora"
"$build/Calmora.app/Contents/MacOS/Calmora" "$@" &
calmora=$!
wait $standin

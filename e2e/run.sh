#!/usr/bin/env bash
# End-to-end tests: the real desktop program in a virtual X display, driven
# through WebKitWebDriver, against the substitute backend when it is built.
#
#   e2e/run.sh [test files...]         (default: e2e/*.test.mjs)
#   e2e/run.sh --exec <command...>     run a command in the same setting (benchmarks)
#
# BUILD selects the build folder (default build/dev); E2E_NO_BACKEND=1 skips
# the backend. Everything started here is stopped on exit.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$ROOT/build/dev}"
APP="$BUILD/korvane-desktop"
BACKEND_PORT=18443  # the dev build's backend address is https://localhost:18443/api/v1

[[ -x "$APP" ]] || { echo "e2e: $APP is missing; build the dev preset first" >&2; exit 1; }

E2E_TMP="$(mktemp -d /tmp/korvane-e2e-XXXXXX)"
PIDS=()
BUS_PID=""
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n "$BUS_PID" ]] && kill "$BUS_PID" 2>/dev/null || true
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$E2E_TMP"
}
trap cleanup EXIT INT TERM

port_taken() {
  node -e 'const s=require("net").connect(+process.argv[1],"127.0.0.1");
           s.on("connect",()=>process.exit(0)); s.on("error",()=>process.exit(1));' "$1"
}

free_port() {
  node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{
             console.log(s.address().port); s.close();});'
}

wait_until() {  # wait_until <seconds> <command...>
  local tries=$(($1 * 10)); shift
  while ((tries-- > 0)); do
    if "$@" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

start_display() {
  local n
  for n in $(seq 90 140); do
    [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
    Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >"$E2E_TMP/xvfb.log" 2>&1 &
    PIDS+=($!)
    if wait_until 10 test -S "/tmp/.X11-unix/X$n"; then
      export DISPLAY=":$n"
      return 0
    fi
  done
  echo "e2e: could not start Xvfb" >&2
  exit 1
}

start_driver() {
  local port
  port="$(free_port)"
  WebKitWebDriver --port="$port" >"$E2E_TMP/webdriver.log" 2>&1 &
  PIDS+=($!)
  export WEBDRIVER_URL="http://127.0.0.1:$port"
  wait_until 10 curl -sf "$WEBDRIVER_URL/status" -o /dev/null ||
    { echo "e2e: WebKitWebDriver did not start" >&2; cat "$E2E_TMP/webdriver.log" >&2; exit 1; }
}

# The substitute CRM backend, when it has been built; with demo data.
start_backend() {
  local backend="$BUILD/korvane-backend" secrets="$BUILD/dev-secrets"
  if [[ ! -x "$backend" ]]; then
    echo "e2e: no $backend; backend-dependent tests will fail or skip"
    return 0
  fi
  if port_taken "$BACKEND_PORT"; then
    echo "e2e: port $BACKEND_PORT is taken (is a demo backend running?); stop it first" >&2
    exit 1
  fi
  "$backend" --port "$BACKEND_PORT" --db "$E2E_TMP/backend.db" --key-file "$secrets/envelope.key" \
    --cert "$secrets/server.pem" --key "$secrets/server.key" --demo >"$E2E_TMP/backend.log" 2>&1 &
  PIDS+=($!)
  wait_until 20 port_taken "$BACKEND_PORT" ||
    { echo "e2e: the backend did not start" >&2; cat "$E2E_TMP/backend.log" >&2; exit 1; }
  export KORVANE_BACKEND_URL="https://localhost:$BACKEND_PORT/api/v1"
}

# A session bus of our own for the run (the apps would otherwise autolaunch
# one per display that outlives them); stopped at exit.
start_bus() {
  [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]] || return 0
  command -v dbus-launch >/dev/null || return 0
  eval "$(dbus-launch --sh-syntax)"
  BUS_PID="${DBUS_SESSION_BUS_PID:-}"
}

# A stand-in for the desktop's notification service on the run's own bus; it
# records every call the apps make, one JSON line each, in
# KORVANE_E2E_NOTIFY_LOG. Never on a bus of the user's: notification tests
# then skip.
start_notification_service() {
  local standin="$BUILD/korvane-notify-standin" log="$E2E_TMP/notifications.jsonl"
  if [[ -z "$BUS_PID" ]]; then
    echo "e2e: the session bus is not the run's own; notification tests skip"
    return 0
  fi
  if [[ ! -x "$standin" ]]; then
    echo "e2e: no $standin; notification tests skip"
    return 0
  fi
  "$standin" --log "$log" >"$E2E_TMP/notify-standin.log" 2>&1 &
  PIDS+=($!)
  wait_until 10 test -e "$log" ||
    { echo "e2e: the notification stand-in did not start" >&2; cat "$E2E_TMP/notify-standin.log" >&2; exit 1; }
  export KORVANE_E2E_NOTIFY_LOG="$log" KORVANE_E2E_NOTIFY_STANDIN="$standin"
}

# The backend's address is built into the dev app, so two runs on one machine
# would meet on its port: a second run waits for the first.
exec 9>"${TMPDIR:-/tmp}/korvane-e2e.lock"
if ! flock -n 9; then
  echo "e2e: another run holds the window and backend ports; waiting for it" >&2
  flock 9
fi

start_display
start_bus
start_notification_service
start_driver
[[ "${E2E_NO_BACKEND:-}" == 1 ]] || start_backend

export KORVANE_APP="$APP" E2E_TMP KORVANE_ROOT="$ROOT"
cd "$ROOT"
if [[ "${1:-}" == --exec ]]; then
  shift
  status=0
  "$@" || status=$?
  exit $status
fi
if (($#)); then
  tests=("$@")
else
  tests=(e2e/*.test.mjs)
fi
status=0
# One app at a time: every test drives its own window through one driver.
node --test --test-concurrency=1 "${tests[@]}" || status=$?
if ((status != 0)); then
  echo "e2e: failed; driver log follows" >&2
  tail -n 50 "$E2E_TMP/webdriver.log" >&2 || true
fi
exit $status

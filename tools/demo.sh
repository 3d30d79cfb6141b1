#!/usr/bin/env bash
# Opens the app (under Xvfb when there is no display).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
APP="$ROOT/build/dev/korvane-desktop"

# Substitute CRM backend (https://localhost:18443) with demo accounts, its
# database under build/dev/demo/. Stopped at exit.
BACKEND="$ROOT/build/dev/korvane-backend"
DEMO_DIR="$ROOT/build/dev/demo"
mkdir -p "$DEMO_DIR"
"$BACKEND" --demo --port 18443 --db "$DEMO_DIR/korvane.db" --data-dir "$DEMO_DIR/uploads" \
  >"$DEMO_DIR/backend.log" 2>&1 &
BACKEND_PID=$!
UPDATE_SITE_PID=""
stop_all() {
  if [[ -n "$UPDATE_SITE_PID" ]]; then
    kill "$UPDATE_SITE_PID" 2>/dev/null || true
    wait "$UPDATE_SITE_PID" 2>/dev/null || true
  fi
  kill "$BACKEND_PID" 2>/dev/null || true
  wait "$BACKEND_PID" 2>/dev/null || true
}
trap stop_all EXIT
for _ in $(seq 1 100); do
  grep -q '^listening on ' "$DEMO_DIR/backend.log" && break
  kill -0 "$BACKEND_PID" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^listening on ' "$DEMO_DIR/backend.log"; then
  echo "the backend did not start:" >&2
  cat "$DEMO_DIR/backend.log" >&2
  exit 1
fi
grep -E '^demo (account|team member): ' "$DEMO_DIR/backend.log" || true
grep '^listening on ' "$DEMO_DIR/backend.log"

# Local update site (https://localhost:18444): publishes version 0.2.0 (code 11)
# and a stand-in disk image, so the app offers an update. Stopped at exit.
UPDATE_SITE="$ROOT/build/dev/korvane-update-site"
if [[ -x "$UPDATE_SITE" ]]; then
  "$UPDATE_SITE" --cert "$ROOT/build/dev/dev-secrets/server.pem" \
    --key "$ROOT/build/dev/dev-secrets/server.key" --port 18444 &
  UPDATE_SITE_PID=$!
fi

echo "opening the app; close its window (or press Ctrl+C) to stop the demo"
if [[ -z "${DISPLAY:-}" ]]; then
  # xvfb-run -a takes the first free display: say which one it started, from
  # inside, where DISPLAY is set.
  echo "no display: starting Xvfb"
  # shellcheck disable=SC2016  # expanded by the inner shell
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c \
    'echo "Xvfb started on display $DISPLAY (screenshot: DISPLAY=$DISPLAY import -window root shot.png)"
     exec "$@"' bash "$APP"
else
  "$APP"
fi

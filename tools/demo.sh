#!/usr/bin/env bash
# Opens the app (under Xvfb when there is no display).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
APP="$ROOT/build/dev/korvane-desktop"

# Local update site (https://localhost:18444): publishes version 0.2.0 (code 11)
# and a stand-in disk image, so the app offers an update. Stopped at exit.
UPDATE_SITE="$ROOT/build/dev/korvane-update-site"
UPDATE_SITE_PID=""
if [[ -x "$UPDATE_SITE" ]]; then
  "$UPDATE_SITE" --cert "$ROOT/build/dev/dev-secrets/server.pem" \
    --key "$ROOT/build/dev/dev-secrets/server.key" --port 18444 &
  UPDATE_SITE_PID=$!
fi
stop_update_site() {
  if [[ -n "$UPDATE_SITE_PID" ]]; then
    kill "$UPDATE_SITE_PID" 2>/dev/null || true
    wait "$UPDATE_SITE_PID" 2>/dev/null || true
  fi
}
trap stop_update_site EXIT

if [[ -z "${DISPLAY:-}" ]]; then
  echo "no display: running under Xvfb"
  xvfb-run -a -s "-screen 0 1600x1000x24" "$APP"
else
  "$APP"
fi

#!/usr/bin/env bash
# Opens the app (under Xvfb when there is no display).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
APP="$ROOT/build/dev/korvane-desktop"
if [[ -z "${DISPLAY:-}" ]]; then
  echo "no display: running under Xvfb"
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$APP"
fi
exec "$APP"

#!/usr/bin/env bash
# Start-up and memory of the program beside the same interface bundle in a
# Chromium app window (--app): cold start to the drawn login form, memory of
# each process tree idle there, where the program's memory goes. Needs the dev
# build (automation allowed, the interface bundle in ui-dist); installs
# Debian's chromium and chromium-driver when they are missing.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
: "${BUILD:=$ROOT/build/dev}" "${OUT_MD:=/dev/stdout}"
export OUT_MD
UI_DIST="$BUILD/ui-dist"
if [[ ! -f "$UI_DIST/index.html" ]]; then
  echo "startup: $UI_DIST/index.html is missing; build the dev preset first (it builds the interface bundle)" >&2
  exit 1
fi
"$ROOT/bench/lib/apt-ensure.sh" chromium chromium-driver
BUILD="$BUILD" UI_DIST="$UI_DIST" "$ROOT/e2e/run.sh" --exec node "$ROOT/bench/parts/startup.mjs"

#!/usr/bin/env bash
# Where a cold start's time goes: the program's own start-up marks, its WebKit
# processes appearing and the page's timeline to the drawn login form. Needs
# the dev build (automation allowed).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
: "${BUILD:=$ROOT/build/dev}" "${OUT_MD:=/dev/stdout}"
export OUT_MD
BUILD="$BUILD" E2E_NO_BACKEND=1 "$ROOT/e2e/run.sh" --exec node "$ROOT/bench/parts/timeline.mjs"

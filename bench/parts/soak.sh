#!/usr/bin/env bash
# Memory over a long session in the real window: signed in, the orders and
# leads views in turn for SOAK_MINUTES (default 10), the process tree's memory
# sampled every 30 s. Needs the dev build (automation allowed) and its
# substitute backend.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
: "${BUILD:=$ROOT/build/dev}" "${OUT_MD:=/dev/stdout}"
export OUT_MD
BUILD="$BUILD" "$ROOT/e2e/run.sh" --exec node "$ROOT/bench/parts/soak.mjs"

#!/usr/bin/env bash
# Desktop host: bridge round trip, cold start to first paint, memory of the
# whole process tree. Needs the dev build (automation allowed).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
: "${BUILD:=$ROOT/build/dev}" "${OUT_MD:=/dev/stdout}"
export OUT_MD
BUILD="$BUILD" E2E_NO_BACKEND=1 "$ROOT/e2e/run.sh" --exec node "$ROOT/bench/parts/host.mjs"

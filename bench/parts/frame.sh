#!/usr/bin/env bash
# Interface frame start-up in the real window: cold start to the drawn login
# form, and start with a stored session to the drawn shell (restore path),
# against the substitute backend. Needs the dev build (automation allowed).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
: "${BUILD:=$ROOT/build/dev}" "${OUT_MD:=/dev/stdout}"
export OUT_MD
BUILD="$BUILD" "$ROOT/e2e/run.sh" --exec node "$ROOT/bench/parts/frame.mjs"

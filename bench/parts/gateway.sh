#!/usr/bin/env bash
# Backend gateway: pipeline overhead against plain libcurl, connection reuse,
# many calls in flight. Needs the dev build ($BUILD); builds the benchmark
# program there when it is missing.
set -euo pipefail
: "${BUILD:?}" "${OUT_MD:?}"
bin="$BUILD/gateway/bench/korvane_gateway_bench"
if [[ ! -x "$bin" ]]; then
  cmake --build "$BUILD" -j2 --target korvane_gateway_bench >/dev/null
fi
"$bin" --md "$OUT_MD" --calls 1000 --in-flight 200

#!/usr/bin/env bash
# Backend gateway: pipeline overhead against plain libcurl, connection reuse,
# many calls in flight. Needs the dev build ($BUILD); builds the benchmark
# program there when it is missing. Writes one Markdown section to $OUT_MD,
# and the summary rows to $OUT_ROWS when it is set.
set -euo pipefail
: "${BUILD:?}" "${OUT_MD:?}"
bin="$BUILD/gateway/bench/korvane_gateway_bench"
if [[ ! -x "$bin" ]]; then
  cmake --build "$BUILD" -j2 --target korvane_gateway_bench >/dev/null
fi
"$bin" --md "$OUT_MD" --calls 1000 --in-flight 200
# The program marks its goals in its own table; they are the summary's rows.
node "$(dirname "${BASH_SOURCE[0]}")/../lib/rows.mjs" --goal-table "$OUT_MD"

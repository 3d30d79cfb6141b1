#!/usr/bin/env bash
# Knowledge base search: bench/parts/knowledge.mjs in Node, pinned to one core
# when taskset is there. Needs the interface's npm modules (ui/node_modules),
# not the build. Writes one Markdown section to $OUT_MD.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
: "${OUT_MD:?}"
export OUT_MD
PIN=()
if command -v taskset >/dev/null 2>&1; then PIN=(taskset -c 0); fi
exec "${PIN[@]}" node "$ROOT/bench/parts/knowledge.mjs"

#!/usr/bin/env bash
# Runs one real-window benchmark part inside the end-to-end harness and writes
# its Markdown section to $OUT_MD under the heading given; exits non-zero when
# a goal is not met or the run fails, after writing what it has.
#   bench/lib/window-part.sh "Heading" bench/parts/<part>.mjs
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:?}"
OUT_MD="${OUT_MD:?}"
HEADING="$1"
SCRIPT="$2"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

RC=0
UI_MD="$WORK/ui.md"
if ! OUT_MD="$UI_MD" BUILD="$BUILD" "$ROOT/e2e/run.sh" --exec node "$SCRIPT"; then
  RC=1
fi

{
  echo "## $HEADING"
  echo
  if [[ -s "$UI_MD" ]]; then
    cat "$UI_MD"
  else
    echo "The interface run ended before it had figures (see the log)."
    echo
  fi
  if [[ $RC -eq 0 ]]; then echo "Result: pass."; else echo "Result: FAIL."; fi
  echo
} >"$OUT_MD"
exit $RC

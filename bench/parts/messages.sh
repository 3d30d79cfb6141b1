#!/usr/bin/env bash
# Message center. The interface figures of bench/parts/messages.mjs in the
# real window, against the end-to-end run's backend: an account with 80
# notifications and 200 call logs, from pressing a tab ("通知" ↔ "通话") to
# its list drawn. Writes one Markdown section to $OUT_MD; exits non-zero when
# a goal is not met or the run fails, after writing what it has.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:?}"
OUT_MD="${OUT_MD:?}"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

RC=0
UI_MD="$WORK/ui.md"
if ! OUT_MD="$UI_MD" BUILD="$BUILD" "$ROOT/e2e/run.sh" --exec node "$ROOT/bench/parts/messages.mjs"; then
  RC=1
fi

{
  echo "## Message center"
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

#!/usr/bin/env bash
# Contacts. The interface figures of bench/parts/contacts.mjs in the real
# window, against the end-to-end run's backend: an account given 1,000
# shippers, from pressing "货主" (after "司机") to the list drawn, with nothing
# cached and from the view's cache. Writes one Markdown section to $OUT_MD;
# exits non-zero when a goal is not met or the run fails, after writing what
# it has.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:?}"
OUT_MD="${OUT_MD:?}"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

RC=0
UI_MD="$WORK/ui.md"
if ! OUT_MD="$UI_MD" BUILD="$BUILD" "$ROOT/e2e/run.sh" --exec node "$ROOT/bench/parts/contacts.mjs"; then
  RC=1
fi

{
  echo "## Contacts"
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

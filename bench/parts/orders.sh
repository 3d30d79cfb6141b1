#!/usr/bin/env bash
# Orders. Backend: 200 employees press "更新货源" at once, 5 times each, on a
# pool of 500 loads (POST /orders/claim-feed over HTTPS with keep-alive,
# against a fresh database); every load must go to one employee only, no
# employee may be served twice, no server error; the same burst of plain
# calls is measured beside it for reference. Then the interface figures
# of bench/parts/orders.mjs (real window) when that part exists. Writes one
# Markdown section to $OUT_MD, and the summary rows to $OUT_ROWS when it is
# set.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:?}"
OUT_MD="${OUT_MD:?}"
CLIENTS="${CLIENTS:-200}"
CLAIMS="${CLAIMS:-5}"
LOADS="${LOADS:-500}"
# Unmeasured calls per client first (GET /orders/claim-feed): a fresh service
# opens its database connections and prepares their statements on its first
# burst, which is not what a claim costs.
WARMUP="${WARMUP:-5}"
PORT="${BENCH_BACKEND_PORT:-18543}"
GOAL_P99_MS=250

WORK="$(mktemp -d)"
LOG="$WORK/backend.log"
cleanup() {
  if [[ -n "${PID:-}" ]] && kill -0 "$PID" 2>/dev/null; then
    kill -TERM "$PID" 2>/dev/null || true
    wait "$PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

"$BUILD/korvane-backend" --port "$PORT" --db "$WORK/bench.db" --data-dir "$WORK/uploads" \
  >"$LOG" 2>&1 &
PID=$!
for _ in $(seq 1 100); do
  grep -q '^listening on ' "$LOG" && break
  kill -0 "$PID" 2>/dev/null || { cat "$LOG" >&2; exit 1; }
  sleep 0.1
done
grep -q '^listening on ' "$LOG" || { echo "backend did not start" >&2; exit 1; }

set +e
OUT="$("$BUILD/korvane-backend-load" --mode claims --port "$PORT" \
  --ca "$BUILD/dev-secrets/ca.pem" --key-file "$BUILD/dev-secrets/envelope.key" \
  --db "$WORK/bench.db" --clients "$CLIENTS" --calls "$CLAIMS" --loads "$LOADS" --warmup "$WARMUP")"
RC=$?
# Reference on the same machine and moment: the same burst of plain calls
# (GET /me/badges and POST /me/work-status), which involve no claim at all.
REF="$("$BUILD/korvane-backend-load" --mode calls --port "$PORT" \
  --ca "$BUILD/dev-secrets/ca.pem" --key-file "$BUILD/dev-secrets/envelope.key" \
  --db "$WORK/bench.db" --clients "$CLIENTS" --calls "$CLAIMS" --warmup "$WARMUP")" || true
set -e
echo "$OUT"
kill -TERM "$PID" 2>/dev/null || true
wait "$PID" 2>/dev/null || true
val() { printf '%s\n' "$OUT" | awk -F= -v k="$1" '$1==k{print substr($0, length(k)+2)}'; }
ref() { printf '%s\n' "$REF" | awk -F= -v k="$1" '$1==k{print substr($0, length(k)+2)}'; }
P99="$(val p99_ms)"
if awk -v p="${P99:-999999}" -v g="$GOAL_P99_MS" 'BEGIN{exit !(p <= g)}'; then
  GOAL="met"
else
  GOAL="NOT met"
  RC=1
fi

{
  echo "## Orders"
  echo
  echo "### Backend: claim feed under load"
  echo
  echo "$CLIENTS employees press \"更新货源\" at the same moment, $CLAIMS times each in a row"
  echo "(POST /orders/claim-feed, sealed, HTTPS with keep-alive, each client connected and"
  echo "$WARMUP unmeasured calls made before measuring), on a pool of $LOADS loads; 3 loads per"
  echo "claim, one claim per 30 minutes."
  echo
  echo "| measure | value | goal |"
  echo "|---|---|---|"
  echo "| claims sent | $(val total_calls) | |"
  echo "| answers: handed out / too early (429) / pool empty (409) | $(val status_200) / $(val status_429) / $(val status_409) | |"
  echo "| server errors and failed calls | $(val errors) | 0 |"
  echo "| loads handed out / left in the pool | $(val loads_handed_out) / $(val loads_left) | all $LOADS |"
  echo "| loads given to two employees | $(val loads_answered_twice) | 0 |"
  echo "| loads whose owner differs from the answer | $(val loads_not_matching_answers) | 0 |"
  echo "| employees served / served twice | $(val employees_served) / $(val employees_served_twice) | — / 0 |"
  echo "| claim latency p50 / p90 / p99 / max | $(val p50_ms) / $(val p90_ms) / $(val p99_ms) / $(val max_ms) ms | p99 ≤ $GOAL_P99_MS ms ($GOAL) |"
  echo "| reference: the same burst of plain calls, p50 / p99 | $(ref p50_ms) / $(ref p99_ms) ms | |"
  echo "| wall time | $(val seconds) s | |"
  echo "| database afterwards | integrity $(val integrity) | ok |"
  if [[ -n "$(val first_error)" ]]; then echo "| first error | $(val first_error) | |"; fi
  echo
  if [[ $RC -eq 0 ]]; then echo "Result: pass."; else echo "Result: FAIL."; fi
  echo
} >"$OUT_MD"
row() { node "$ROOT/bench/lib/rows.mjs" "$@"; }
row "claim feed, $CLIENTS employees at once: claim latency p99" "$(val p99_ms) ms" "≤ $GOAL_P99_MS ms" "$GOAL"
TWICE="$(val errors) / $(val loads_answered_twice) / $(val loads_not_matching_answers) / $(val employees_served_twice)"
row "claim feed: server errors / loads given to two employees / owners not matching the answer / employees served twice" \
  "$TWICE" "0 / 0 / 0 / 0" "$([[ $TWICE == '0 / 0 / 0 / 0' ]] && echo met || echo 'not met')"
row "claim feed: loads handed out" "$(val loads_handed_out) of $LOADS" "all" \
  "$([[ $(val loads_handed_out) == "$LOADS" ]] && echo met || echo 'not met')"

# Interface figures in the real window, appended to the same section.
if [[ -f "$ROOT/bench/parts/orders.mjs" ]]; then
  UI_MD="$WORK/ui.md"
  if ! OUT_MD="$UI_MD" BUILD="$BUILD" "$ROOT/e2e/run.sh" --exec node "$ROOT/bench/parts/orders.mjs"; then
    RC=1
  fi
  [[ -f "$UI_MD" ]] && cat "$UI_MD" >>"$OUT_MD"
fi
exit $RC

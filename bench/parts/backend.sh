#!/usr/bin/env bash
# Backend under load: 200 concurrent clients x 50 sealed calls each (GET
# /me/badges and POST /me/work-status alternating), against a fresh
# database. Then the workbench's to-dos: a second fresh database filled with
# 20,000 leads and 5,000 orders among 50 employees, GET /me/todos one sealed
# round trip at a time. Then the driver finder: a third fresh database with
# 20,000 drivers and 200,000 runs, GET /drivers/match and GET /drivers/search
# one sealed round trip at a time. Then the performance page and the
# attendance calendar: a fourth fresh database with a year of deals,
# follow-ups and punched days among 50 employees, GET /me/performance and GET
# /attendance/month one sealed round trip at a time. Writes one Markdown
# section to $OUT_MD, and the summary rows to $OUT_ROWS when it is set.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="${BUILD:?}"
OUT_MD="${OUT_MD:?}"
CLIENTS="${CLIENTS:-200}"
CALLS="${CALLS:-50}"
PORT="${BENCH_BACKEND_PORT:-18543}"
THREADS="${BACKEND_THREADS:-}"
TODO_EMPLOYEES="${TODO_EMPLOYEES:-50}"
TODO_LEADS="${TODO_LEADS:-20000}"
TODO_ORDERS="${TODO_ORDERS:-5000}"
TODO_ROUNDS="${TODO_ROUNDS:-20}"
GOAL_TODOS_P50_MS=10
DRIVERS="${BENCH_DRIVERS:-20000}"
DRIVER_TRIPS="${BENCH_DRIVER_TRIPS:-200000}"
DRIVER_CALLS="${BENCH_DRIVER_CALLS:-300}"
GOAL_DRIVERS_P95_MS=20
PERF_EMPLOYEES="${PERF_EMPLOYEES:-50}"
PERF_ROUNDS="${PERF_ROUNDS:-20}"
GOAL_PERF_P99_MS=20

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

# Starts the backend on a fresh database file ($1); PID is its process.
start_backend() {
  "$BUILD/korvane-backend" --port "$PORT" --db "$1" --data-dir "$WORK/uploads" \
    ${THREADS:+--threads "$THREADS"} >"$LOG" 2>&1 &
  PID=$!
  for _ in $(seq 1 100); do
    grep -q '^listening on ' "$LOG" && break
    kill -0 "$PID" 2>/dev/null || { cat "$LOG" >&2; exit 1; }
    sleep 0.1
  done
  grep -q '^listening on ' "$LOG" || { echo "backend did not start" >&2; exit 1; }
}
stop_backend() {
  kill -TERM "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  PID=
}
row() { node "$ROOT/bench/lib/rows.mjs" "$@"; }
verdict() { if [[ $1 -eq 0 ]]; then echo met; else echo "not met"; fi; }
# Met when a run had no error or wrong answer ($1) and left the database whole ($2).
clean() { if [[ $1 == 0 && $2 == ok ]]; then echo met; else echo "not met"; fi; }

start_backend "$WORK/bench.db"

set +e
OUT="$("$BUILD/korvane-backend-load" --port "$PORT" --ca "$BUILD/dev-secrets/ca.pem" \
  --key-file "$BUILD/dev-secrets/envelope.key" --db "$WORK/bench.db" \
  --clients "$CLIENTS" --calls "$CALLS")"
RC=$?
set -e
echo "$OUT"
RSS_KB="$(awk '/VmHWM/{print $2}' "/proc/$PID/status" 2>/dev/null || echo '?')"
val() { printf '%s\n' "$OUT" | awk -F= -v k="$1" '$1==k{print substr($0, length(k)+2)}'; }

{
  echo "## Backend"
  echo
  echo "### Under load"
  echo
  echo "$CLIENTS concurrent clients x $CALLS sealed calls each over HTTPS with keep-alive"
  echo "(GET /me/badges and POST /me/work-status alternating), each client connected before"
  echo "measuring; ${THREADS:-default (256)} server threads, SQLite in WAL."
  echo
  echo "| measure | value |"
  echo "|---|---|"
  echo "| calls | $(val total_calls) |"
  echo "| errors | $(val errors) |"
  echo "| wall time | $(val seconds) s |"
  echo "| throughput | $(val throughput) calls/s |"
  echo "| latency p50 / p90 / p99 / max | $(val p50_ms) / $(val p90_ms) / $(val p99_ms) / $(val max_ms) ms |"
  echo "| database afterwards | integrity $(val integrity), $(val status_mismatches) accounts with a wrong final status |"
  echo "| backend peak memory | ${RSS_KB} KiB |"
  if [[ -n "$(val first_error)" ]]; then echo "| first error | $(val first_error) |"; fi
  echo
  if [[ $RC -eq 0 ]]; then echo "Result: pass (zero errors, database consistent)."; else echo "Result: FAIL."; fi
  echo
} >"$OUT_MD"
stop_backend
row "under load, $CLIENTS clients × $CALLS calls: errors; database afterwards" \
  "$(val errors) errors; integrity $(val integrity), $(val status_mismatches) wrong final statuses" \
  "0 errors; consistent" "$(verdict $RC)"
row "under load: throughput" "$(val throughput) calls/s"
row "under load: latency p99" "$(val p99_ms) ms"

# The workbench's to-dos on a database of their own.
start_backend "$WORK/todos.db"
set +e
TODOS="$("$BUILD/korvane-backend-load" --mode todos --port "$PORT" --ca "$BUILD/dev-secrets/ca.pem" \
  --key-file "$BUILD/dev-secrets/envelope.key" --db "$WORK/todos.db" \
  --clients "$TODO_EMPLOYEES" --calls "$TODO_ROUNDS" --leads "$TODO_LEADS" --orders "$TODO_ORDERS")"
TODOS_RC=$?
set -e
echo "$TODOS"
stop_backend
tval() { printf '%s\n' "$TODOS" | awk -F= -v k="$1" '$1==k{print substr($0, length(k)+2)}'; }
if awk -v p="$(tval p50_ms)" -v g="$GOAL_TODOS_P50_MS" 'BEGIN{exit !(p != "" && p <= g)}'; then
  TODOS_GOAL="met"
else
  TODOS_GOAL="NOT met"
  TODOS_RC=1
fi

{
  echo "### Workbench to-dos"
  echo
  echo "A fresh database with $(tval leads) leads and $(tval orders) orders shared out among"
  echo "$(tval employees) employees, in every state a to-do comes from (waiting for feedback,"
  echo "agreed times, deadlines near and far, a1 leads, orders in every stage). One caller"
  echo "at a time asks GET /me/todos (sealed, HTTPS with keep-alive, each employee's"
  echo "connection made before measuring) for each employee in turn, $TODO_ROUNDS rounds."
  echo
  echo "| measure | value | goal |"
  echo "|---|---|---|"
  echo "| calls | $(tval total_calls) | |"
  echo "| errors and wrong answers | $(tval errors) | 0 |"
  echo "| round trip p50 | $(tval p50_ms) ms | ≤ $GOAL_TODOS_P50_MS ms ($TODOS_GOAL) |"
  echo "| round trip p90 / p99 / max | $(tval p90_ms) / $(tval p99_ms) / $(tval max_ms) ms | |"
  echo "| database afterwards | integrity $(tval integrity) | ok |"
  if [[ -n "$(tval first_error)" ]]; then echo "| first error | $(tval first_error) | |"; fi
  echo
  if [[ $TODOS_RC -eq 0 ]]; then echo "Result: pass."; else echo "Result: FAIL."; fi
  echo
} >>"$OUT_MD"
row "GET /me/todos round trip p50 ($(tval leads) leads, $(tval orders) orders, $(tval employees) employees)" \
  "$(tval p50_ms) ms" "≤ $GOAL_TODOS_P50_MS ms" "$TODOS_GOAL"
row "GET /me/todos: errors and wrong answers; database afterwards" "$(tval errors); integrity $(tval integrity)" \
  "0; integrity ok" "$(clean "$(tval errors)" "$(tval integrity)")"
# The driver finder on a database of its own.
start_backend "$WORK/drivers.db"
set +e
FINDER="$("$BUILD/korvane-backend-load" --mode drivers --port "$PORT" --ca "$BUILD/dev-secrets/ca.pem" \
  --key-file "$BUILD/dev-secrets/envelope.key" --db "$WORK/drivers.db" --clients 1 \
  --calls "$DRIVER_CALLS" --drivers "$DRIVERS" --trips "$DRIVER_TRIPS")"
FINDER_RC=$?
set -e
echo "$FINDER"
stop_backend
fval() { printf '%s\n' "$FINDER" | awk -F= -v k="$1" '$1==k{print substr($0, length(k)+2)}'; }
goal() { awk -v p="$1" -v g="$GOAL_DRIVERS_P95_MS" 'BEGIN{exit !(p != "" && p <= g)}'; }
MATCH_GOAL="met"
SEARCH_GOAL="met"
goal "$(fval match_p95_ms)" || { MATCH_GOAL="NOT met"; FINDER_RC=1; }
goal "$(fval search_p95_ms)" || { SEARCH_GOAL="NOT met"; FINDER_RC=1; }

{
  echo "### Driver finder"
  echo
  echo "A fresh database with $(fval drivers) drivers and $(fval trips) runs among thirty cities"
  echo "over ninety days. One client (sealed, HTTPS with keep-alive, connected before measuring)"
  echo "asks in turn GET /drivers/match (route, route with truck, origin, destination, truck"
  echo "only, nothing) and GET /drivers/search (full name, plate, number digits, surname, each"
  echo "with an order's route), $DRIVER_CALLS times each; every answer issues the caller's dial tokens."
  echo
  echo "| route | p50 | p95 | max | goal p95 |"
  echo "|---|---|---|---|---|"
  echo "| GET /drivers/match | $(fval match_p50_ms) ms | $(fval match_p95_ms) ms | $(fval match_max_ms) ms | ≤ $GOAL_DRIVERS_P95_MS ms ($MATCH_GOAL) |"
  echo "| GET /drivers/search | $(fval search_p50_ms) ms | $(fval search_p95_ms) ms | $(fval search_max_ms) ms | ≤ $GOAL_DRIVERS_P95_MS ms ($SEARCH_GOAL) |"
  echo
  echo "Calls: $(fval total_calls), errors and wrong answers: $(fval errors), database integrity: $(fval integrity)."
  if [[ -n "$(fval first_error)" ]]; then echo "First error: $(fval first_error)"; fi
  echo
  if [[ $FINDER_RC -eq 0 ]]; then echo "Result: pass."; else echo "Result: FAIL."; fi
  echo
} >>"$OUT_MD"
row "GET /drivers/match p95 ($(fval drivers) drivers, $(fval trips) runs)" "$(fval match_p95_ms) ms" \
  "≤ $GOAL_DRIVERS_P95_MS ms" "$MATCH_GOAL"
row "GET /drivers/search p95" "$(fval search_p95_ms) ms" "≤ $GOAL_DRIVERS_P95_MS ms" "$SEARCH_GOAL"
row "driver finder: errors and wrong answers; database afterwards" "$(fval errors); integrity $(fval integrity)" \
  "0; integrity ok" "$(clean "$(fval errors)" "$(fval integrity)")"
# The performance page and the attendance calendar on a database of their own.
start_backend "$WORK/performance.db"
set +e
PERF="$("$BUILD/korvane-backend-load" --mode performance --port "$PORT" --ca "$BUILD/dev-secrets/ca.pem" \
  --key-file "$BUILD/dev-secrets/envelope.key" --db "$WORK/performance.db" \
  --clients "$PERF_EMPLOYEES" --calls "$PERF_ROUNDS")"
PERF_RC=$?
set -e
echo "$PERF"
stop_backend
pval() { printf '%s\n' "$PERF" | awk -F= -v k="$1" '$1==k{print substr($0, length(k)+2)}'; }
pgoal() { awk -v p="$1" -v g="$GOAL_PERF_P99_MS" 'BEGIN{exit !(p != "" && p <= g)}'; }
PERF_GOAL="met"
MONTH_GOAL="met"
pgoal "$(pval performance_p99_ms)" || { PERF_GOAL="NOT met"; PERF_RC=1; }
pgoal "$(pval month_p99_ms)" || { MONTH_GOAL="NOT met"; PERF_RC=1; }

{
  echo "### Performance and attendance"
  echo
  echo "A fresh database with a year of history among $(pval employees) employees: $(pval deals) deal"
  echo "reviews (two approved per workday, every tenth a manual deal, pending and rejected ones),"
  echo "their follow-ups and $(pval attendance_days) punched days. One caller at a time (sealed, HTTPS"
  echo "with keep-alive, each employee's connection made before measuring) asks GET /me/performance"
  echo "and GET /attendance/month (this month, then a month of the past year in turn) for each"
  echo "employee, $PERF_ROUNDS rounds."
  echo
  echo "| route | p50 | p99 | max | goal p99 |"
  echo "|---|---|---|---|---|"
  echo "| GET /me/performance | $(pval performance_p50_ms) ms | $(pval performance_p99_ms) ms | $(pval performance_max_ms) ms | ≤ $GOAL_PERF_P99_MS ms ($PERF_GOAL) |"
  echo "| GET /attendance/month | $(pval month_p50_ms) ms | $(pval month_p99_ms) ms | $(pval month_max_ms) ms | ≤ $GOAL_PERF_P99_MS ms ($MONTH_GOAL) |"
  echo
  echo "Calls: $(pval total_calls), errors and wrong answers: $(pval errors), database integrity: $(pval integrity)."
  if [[ -n "$(pval first_error)" ]]; then echo "First error: $(pval first_error)"; fi
  echo
  if [[ $PERF_RC -eq 0 ]]; then echo "Result: pass."; else echo "Result: FAIL."; fi
  echo
} >>"$OUT_MD"
row "GET /me/performance p99 (a year of history, $(pval employees) employees)" "$(pval performance_p99_ms) ms" \
  "≤ $GOAL_PERF_P99_MS ms" "$PERF_GOAL"
row "GET /attendance/month p99" "$(pval month_p99_ms) ms" "≤ $GOAL_PERF_P99_MS ms" "$MONTH_GOAL"
row "performance and attendance: errors and wrong answers; database afterwards" \
  "$(pval errors); integrity $(pval integrity)" "0; integrity ok" \
  "$(clean "$(pval errors)" "$(pval integrity)")"
[[ $RC -eq 0 && $TODOS_RC -eq 0 && $FINDER_RC -eq 0 && $PERF_RC -eq 0 ]]

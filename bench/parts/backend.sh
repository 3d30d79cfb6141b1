#!/usr/bin/env bash
# Backend under load: 200 concurrent clients x 50 sealed calls each (GET
# /me/badges and POST /me/work-status alternating), against a fresh
# database. Writes a Markdown section to $OUT_MD.
set -euo pipefail
BUILD="${BUILD:?}"
OUT_MD="${OUT_MD:?}"
CLIENTS="${CLIENTS:-200}"
CALLS="${CALLS:-50}"
PORT="${BENCH_BACKEND_PORT:-18543}"
THREADS="${BACKEND_THREADS:-}"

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
  ${THREADS:+--threads "$THREADS"} >"$LOG" 2>&1 &
PID=$!
for _ in $(seq 1 100); do
  grep -q '^listening on ' "$LOG" && break
  kill -0 "$PID" 2>/dev/null || { cat "$LOG" >&2; exit 1; }
  sleep 0.1
done
grep -q '^listening on ' "$LOG" || { echo "backend did not start" >&2; exit 1; }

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
  echo "## Backend under load"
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
exit $RC

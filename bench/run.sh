#!/usr/bin/env bash
# Runs benchmark parts (bench/parts/<part>.sh) against the dev build (or the
# build folder BENCH_BUILD names) and writes bench/RESULTS.md afresh.
#   bench/run.sh               every part
#   bench/run.sh PART...       those parts only; the others keep their last figures
#   bench/run.sh --check PART...   only checks that the parts exist
# Each part writes its Markdown section to bench/out/<part>.md and its summary
# rows to bench/out/<part>.rows (bench/lib/rows.mjs); bench/lib/results.mjs
# keeps them as the part's record in bench/results/ and writes RESULTS.md from
# every part's record.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$ROOT/bench/out"
BUILD="${BENCH_BUILD:-$ROOT/build/dev}"
RESULTS=(node "$ROOT/bench/lib/results.mjs")

ALL=()
for f in "$ROOT"/bench/parts/*.sh; do ALL+=("$(basename "$f" .sh)"); done
check=0
if [[ ${1:-} == --check ]]; then
  check=1
  shift
fi
parts=("$@")
((${#parts[@]})) || parts=("${ALL[@]}")
for name in "${parts[@]}"; do
  if [[ ! " ${ALL[*]} " == *" $name "* ]]; then
    echo "bench: no part \"$name\"; the parts are: ${ALL[*]}" >&2
    exit 2
  fi
done
((check)) && exit 0

mkdir -p "$OUT"
commit="$(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?')"
if ! git -C "$ROOT" diff --quiet HEAD 2>/dev/null; then commit="$commit with local changes"; fi
machine="$(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GiB memory, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
status=0
for name in "${parts[@]}"; do
  echo "==> bench: $name"
  rm -f "$OUT/$name".*
  at="$(date -u '+%Y-%m-%d %H:%M UTC')"
  load="$(cut -d' ' -f1-3 /proc/loadavg)"
  BUILD="$BUILD" OUT_MD="$OUT/$name.md" OUT_ROWS="$OUT/$name.rows" OUT_SOAK_MD="$OUT/$name.soak.md" \
    bash "$ROOT/bench/parts/$name.sh"
  rc=$?
  if ((rc)); then
    echo "bench part $name failed (exit code $rc)" >&2
    status=1
  fi
  "${RESULTS[@]}" record "$name" --exit "$rc" --at "$at" --commit "$commit" --load "$load" --machine "$machine" || exit 2
done
"${RESULTS[@]}" write || exit 2
echo "wrote bench/RESULTS.md"
exit $status

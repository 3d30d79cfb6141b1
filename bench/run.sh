#!/usr/bin/env bash
# Runs every benchmark part (bench/parts/*.sh) against the dev build; each part
# writes a Markdown section to bench/out/<part>.md. The sections are joined
# into bench/RESULTS.md with the machine's state.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="$ROOT/bench/out"
mkdir -p "$OUT"
rm -f "$OUT"/*.md
status=0
for part in "$ROOT"/bench/parts/*.sh; do
  [[ -e "$part" ]] || continue
  name="$(basename "$part" .sh)"
  echo "==> bench: $name"
  if ! BUILD="$ROOT/build/dev" OUT_MD="$OUT/$name.md" bash "$part"; then
    echo "bench part $name failed" >&2
    # A part that wrote its figures and then missed a goal keeps them.
    if [[ -s "$OUT/$name.md" ]]; then
      printf '\nThe part ended with a failure: a goal not met or an error (see above).\n\n' >>"$OUT/$name.md"
    else
      printf '## %s\n\nFAILED to run.\n\n' "$name" >"$OUT/$name.md"
    fi
    status=1
  fi
done
{
  echo "# Benchmark results"
  echo
  echo "Run: $(date -u '+%Y-%m-%d %H:%M UTC'); commit $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo '?')"
  echo
  echo "Machine: $(nproc) cores, $(free -g | awk '/Mem:/{print $2}') GiB memory, load $(cut -d' ' -f1-3 /proc/loadavg);"
  echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
  echo
  cat "$OUT"/*.md 2>/dev/null
} >"$ROOT/bench/RESULTS.md"
echo "wrote bench/RESULTS.md"
exit $status

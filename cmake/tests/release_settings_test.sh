#!/usr/bin/env bash
# A release configure must refuse settings that would ship a client talking to
# this computer, taking updates from a host it does not trust, or pointing its
# legal documents nowhere; and accept a complete set.
set -u
src="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

key=0123456789abcdefABCDEF0123456789
good=(-DKORVANE_ENVELOPE_KEY=$key
      -DKORVANE_API_BASE=https://crm.example.com/api/v1
      -DKORVANE_UPDATE_HOST=download.example.com
      -DKORVANE_UPDATE_BASE=https://download.example.com
      -DKORVANE_LEGAL_BASE=https://www.example.com/legal)

failures=0
n=0
# configure NAME EXPECT(pass|fail) MESSAGE-PART ARGS...
configure() {
  local name="$1" expect="$2" part="$3"
  shift 3
  n=$((n + 1))
  local dir="$work/b$n" out
  out=$(cmake --preset release -S "$src" -B "$dir" "$@" 2>&1)
  local rc=$?
  if [[ $expect == fail ]]; then
    if [[ $rc -eq 0 ]] || ! grep -qF -- "$part" <<<"$out"; then
      echo "FAIL: $name: expected a refusal mentioning '$part' (exit $rc)"
      failures=$((failures + 1))
    else
      echo "ok: $name refused"
    fi
  elif [[ $rc -ne 0 ]]; then
    echo "FAIL: $name: expected the configure to pass (exit $rc)"
    echo "$out" | tail -n 15
    failures=$((failures + 1))
  else
    echo "ok: $name accepted"
  fi
  rm -rf "$dir"
}

configure "complete settings" pass "" "${good[@]}"
configure "localhost backend" fail "backend on this computer" "${good[@]}" \
  -DKORVANE_API_BASE=https://localhost:18443/api/v1
configure "loopback address backend" fail "backend on this computer" "${good[@]}" \
  -DKORVANE_API_BASE=https://127.0.0.1/api/v1
configure "IPv6 loopback backend" fail "backend on this computer" "${good[@]}" \
  -DKORVANE_API_BASE=https://[::1]:8443/api/v1
configure "localhost update site" fail "updates from this computer" "${good[@]}" \
  -DKORVANE_UPDATE_HOST=localhost -DKORVANE_UPDATE_BASE=https://localhost:18444
configure "update base on another host" fail "KORVANE_UPDATE_BASE (host mirror.example.net)" "${good[@]}" \
  -DKORVANE_UPDATE_BASE=https://mirror.example.net
configure "empty legal address" fail "KORVANE_LEGAL_BASE" "${good[@]}" -DKORVANE_LEGAL_BASE=
configure "legal address with a quote" fail "KORVANE_LEGAL_BASE" "${good[@]}" \
  "-DKORVANE_LEGAL_BASE=https://www.example.com/le'gal"
configure "no key" fail "KORVANE_ENVELOPE_KEY" "${good[@]}" -DKORVANE_ENVELOPE_KEY=

[[ $failures -eq 0 ]]

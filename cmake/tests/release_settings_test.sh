#!/usr/bin/env bash
# A release configure must refuse settings that would ship a client talking to
# this computer, taking updates from a host it does not trust or without the
# key that signs its packages, or pointing its legal documents nowhere; and
# accept a complete set.
set -u
src="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

key=0123456789abcdefABCDEF0123456789
# A P-256 public key (the PEM body of `openssl pkey -pubout`).
pub=MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEyf9oClS27h09NzY5T36/3xj/D/OMhRZdiqid6m2Zne68iIK4cer67Z336Z+Du5tcTuO4KdilwSSoHMuc2AT55g==
good=(-DKORVANE_ENVELOPE_KEY=$key
      -DKORVANE_UPDATE_PUBLIC_KEY=$pub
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
configure "no package key" fail "needs -DKORVANE_UPDATE_PUBLIC_KEY" "${good[@]}" \
  -DKORVANE_UPDATE_PUBLIC_KEY=
# An RSA key's PEM body, and a P-256 key cut short: neither is a P-256 key.
configure "package key of another kind" fail "KORVANE_UPDATE_PUBLIC_KEY must be" "${good[@]}" \
  -DKORVANE_UPDATE_PUBLIC_KEY=MFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAKCx+/JKLC3/K4iSknPOoy3RIzpHXokLA5wu+Ykf4kB7BkagnTXIWFweFlq5Fsr4dV9P5WsDgN/Pqg4bNN5gzIMCAwEAAQ==
configure "package key cut short" fail "KORVANE_UPDATE_PUBLIC_KEY must be" "${good[@]}" \
  -DKORVANE_UPDATE_PUBLIC_KEY=MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEyf9oClS27h09NzY5T36/3xj==

[[ $failures -eq 0 ]]

#!/usr/bin/env bash
# The backend tests on a system root without /etc/hosts (a bare debootstrap),
# where the resolver knows no "localhost": the suites below reach the service
# in every way the tests do (the fixture's own client for sealed calls, raw
# bodies and upload PUTs; the desktop client's gateway for the team and
# client flows) and must pass there too. /etc/hosts is hidden behind an empty
# file in a private mount namespace; skipped (77) where user namespaces are
# not allowed or the name resolves anyway.
set -u
tests="$1"
filter='ApiTest.*:AuthTest.*:UploadTest.*:ClientFlowTest.*:TeamTest.*'

if ! unshare -r -m true 2>/dev/null; then
  echo "skipped: no user namespaces here"
  exit 77
fi
empty=$(mktemp)
trap 'rm -f "$empty"' EXIT

# shellcheck disable=SC2016  # expanded by the inner shell
unshare -r -m sh -c '
  if [ -e /etc/hosts ]; then mount --bind "$1" /etc/hosts || exit 70; fi
  if getent hosts localhost >/dev/null; then
    echo "skipped: localhost resolves without /etc/hosts here"
    exit 77
  fi
  exec "$2" --gtest_filter="$3"
' sh "$empty" "$tests" "$filter"

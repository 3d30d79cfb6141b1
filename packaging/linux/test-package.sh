#!/usr/bin/env bash
# Makes the package of a build folder as it is (its program, not a release
# build) in a folder of its own and checks it with check-package.sh: the
# packaging rules are the same whatever the build.
# Usage: test-package.sh BUILD-DIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/work" \
  -D "CPACK_OUTPUT_FILE_PREFIX=$tmp/out" >"$tmp/cpack.log" 2>&1; then
  echo "FAIL: cpack"
  cat "$tmp/cpack.log"
  exit 1
fi
"$here/check-package.sh" "$tmp"/out/korvane-desktop_*.deb

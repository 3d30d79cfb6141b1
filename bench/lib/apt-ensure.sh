#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing, the
# way tools/install-deps.sh does for the build's own list (apt-get, no
# recommended packages, sudo when not root). For benchmark-only tools, which
# the build and the tests never need.
#   bench/lib/apt-ensure.sh chromium chromium-driver
set -euo pipefail

missing=()
for p in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
((${#missing[@]})) || exit 0

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build, tests, demo and benchmarks need.
# Safe to run again: only missing packages are installed.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config git ca-certificates openssl
  clang libclang-rt-14-dev clang-format clang-tidy
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libbrotli-dev brotli
  libsqlite3-dev sqlite3 libcpp-httplib-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth webkit2gtk-driver imagemagick fonts-noto-cjk dbus-x11 x11-utils xdotool
  python3 curl procps
  desktop-file-utils appstream lintian debootstrap
)
# Node.js and npm: keep whatever the machine already has (its nodejs may ship
# npm itself); otherwise take Debian's (Debian 12: Node.js 18.20, the oldest the
# UI toolchain supports; ./dev stops on an older one).
command -v node >/dev/null 2>&1 || PKGS+=(nodejs)
command -v npm >/dev/null 2>&1 || PKGS+=(npm)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# Checks a built package: lintian finds no error (its warnings are printed),
# the desktop entry and metainfo it carries pass their validators, the icons
# are there at every size with the pixels their folder promises, and the
# dependencies were computed from the program (dpkg-shlibdeps).
# Usage: check-package.sh PACKAGE.deb
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
deb="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

dpkg-deb -x "$deb" "$tmp/root" || {
  echo "FAIL: $deb is not a Debian package"
  exit 1
}
field() { dpkg-deb -f "$deb" "$1"; }
echo "$(field Package) $(field Version) $(field Architecture)"
echo "Depends: $(field Depends)"

# The program's own libraries, as dpkg-shlibdeps finds them, must be there;
# a hand-written list would miss one sooner or later.
depends=", $(field Depends),"
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libssl3 libc6; do
  [[ $depends == *", $lib "* || $depends == *", $lib,"* ]] || fail "Depends lacks $lib"
done

desktop=("$tmp"/root/usr/share/applications/*.desktop)
metainfo=("$tmp"/root/usr/share/metainfo/*.metainfo.xml)
if [[ ${#desktop[@]} -ne 1 || ! -f ${desktop[0]} || ${#metainfo[@]} -ne 1 || ! -f ${metainfo[0]} ]]; then
  fail "expected one desktop entry and one metainfo file"
else
  "$here/check-files.sh" "${desktop[0]}" "${metainfo[0]}" || fail "desktop entry or metainfo"
  id="$(basename "${desktop[0]}" .desktop)"
  for size in 16 24 32 48 64 128 256 512; do
    icon="$tmp/root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
    if [[ ! -f $icon ]]; then
      fail "no ${size}x${size} icon"
    elif [[ "$(identify -format '%wx%h' "$icon")" != "${size}x${size}" ]]; then
      fail "the ${size}x${size} icon is $(identify -format '%wx%h' "$icon")"
    fi
  done
fi
[[ -x $tmp/root/usr/bin/korvane-desktop ]] || fail "no /usr/bin/korvane-desktop"

echo "lintian:"
# As root lintian says so on standard error; that is not about the package.
if ! lintian --fail-on error --tag-display-limit 0 "$deb" 2> >(grep -v 'running with root privileges' >&2); then
  fail "lintian found errors"
fi

if ((failures)); then exit 1; fi
echo "ok: $(basename "$deb")"

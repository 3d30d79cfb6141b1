#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo the package installs: each
# passes its own validator, and the metainfo names the entry as software
# centres look it up (its id is the entry's, and it launches <id>.desktop).
# Usage: check-files.sh DESKTOP-FILE METAINFO-FILE
set -uo pipefail
desktop="$1"
metainfo="$2"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! desktop-file-validate "$desktop"; then fail "desktop-file-validate $desktop"; fi
# --no-net: the homepage is not fetched, so the check gives the same answer offline.
if ! appstreamcli validate --no-net --pedantic "$metainfo"; then fail "appstreamcli validate $metainfo"; fi

id="$(basename "$desktop" .desktop)"
meta_id="$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")"
launch="$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")"
[[ "$meta_id" == "$id" ]] || fail "metainfo id \"$meta_id\" is not the entry's id \"$id\""
[[ "$launch" == "$id.desktop" ]] || fail "metainfo launches \"$launch\", not \"$id.desktop\""
[[ "$(basename "$metainfo")" == "$id.metainfo.xml" ]] || fail "metainfo file is not named $id.metainfo.xml"

if ((failures)); then exit 1; fi
echo "ok: $(basename "$desktop") and $(basename "$metainfo")"

#!/usr/bin/env bash
# The recommended drivers' export in the real window: from the click on "导出"
# to the save_text_file call, 50 recommendations each needing a reveal
# (bench/parts/drivers.mjs), against the end-to-end run's backend.
HERE="$(dirname "${BASH_SOURCE[0]}")"
exec "$HERE/../lib/window-part.sh" "Recommended drivers export" "$HERE/drivers.mjs"

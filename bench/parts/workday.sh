#!/usr/bin/env bash
# The workbench's own pages in the real window: the memo page with 500 memos
# (tile press to the list drawn, "记下" to the new memo drawn), the attendance
# calendar ("上个月" to the calendar drawn) and the handbook's search
# (keystroke to the results drawn), by bench/parts/workday.mjs against the
# end-to-end run's backend.
HERE="$(dirname "${BASH_SOURCE[0]}")"
exec "$HERE/../lib/window-part.sh" "Workbench pages" "$HERE/workday.mjs"

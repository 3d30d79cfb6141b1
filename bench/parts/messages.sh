#!/usr/bin/env bash
# Message center. The interface figures of bench/parts/messages.mjs in the
# real window, against the end-to-end run's backend: an account with 80
# notifications and 200 call logs, from pressing a tab ("通知" ↔ "通话") to
# its list drawn.
HERE="$(dirname "${BASH_SOURCE[0]}")"
exec "$HERE/../lib/window-part.sh" "Message center" "$HERE/messages.mjs"

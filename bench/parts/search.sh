#!/usr/bin/env bash
# Quick search. The interface figures of bench/parts/search.mjs in the real
# window, against the end-to-end run's backend: from Enter on a shipper's
# number in the quick search (Ctrl+K) to the orders, leads and contacts of
# every tab, channel and kind drawn.
HERE="$(dirname "${BASH_SOURCE[0]}")"
exec "$HERE/../lib/window-part.sh" "Quick search" "$HERE/search.mjs"

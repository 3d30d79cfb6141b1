#!/usr/bin/env bash
# Leads. The interface figures of bench/parts/leads.mjs in the real window,
# against the end-to-end run's backend: an account given 1,000 `a` leads with
# pool countdowns, the list from its answer to the painted rows and one tick
# of the reclaim countdowns.
HERE="$(dirname "${BASH_SOURCE[0]}")"
exec "$HERE/../lib/window-part.sh" "Leads" "$HERE/leads.mjs"

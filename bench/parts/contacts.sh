#!/usr/bin/env bash
# Contacts. The interface figures of bench/parts/contacts.mjs in the real
# window, against the end-to-end run's backend: an account given 1,000
# shippers, from pressing "货主" (after "司机") to the list drawn, with nothing
# cached and from the view's cache.
HERE="$(dirname "${BASH_SOURCE[0]}")"
exec "$HERE/../lib/window-part.sh" "Contacts" "$HERE/contacts.mjs"

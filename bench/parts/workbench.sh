#!/usr/bin/env bash
# Workbench. The interface figures of bench/parts/workbench.mjs in the real
# window: the manager given 1,000 lead to-dos and 200 approvals, the rail's
# "工作台" to the home page fully drawn (with the backend's default to-do
# list and with 1,000 listed), its tiles standing still meanwhile, and the
# lane pages from their answer to the first screenful of rows. The lane
# lists 1,000 only on a backend started with --todo-list-limit 1000, so the
# harness starts none and the part starts its own, once of each kind.
HERE="$(dirname "${BASH_SOURCE[0]}")"
E2E_NO_BACKEND=1 exec "$HERE/../lib/window-part.sh" "Workbench" "$HERE/workbench.mjs"

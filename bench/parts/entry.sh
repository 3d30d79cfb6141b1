#!/usr/bin/env bash
# The self-entered order dialog in the real window: from pressing
# "识别并填入" to the filled form drawn (bench/parts/entry.mjs), against the
# end-to-end run's backend.
HERE="$(dirname "${BASH_SOURCE[0]}")"
exec "$HERE/../lib/window-part.sh" "Self-entered order dialog" "$HERE/entry.mjs"

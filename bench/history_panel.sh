#!/usr/bin/env bash
# One frame of the window over a workspace folder of 100,000 entries with the version-history
# panel open (comparison and line diff shown) against the same window without the panel, drawn
# in alternating blocks of frames; 120 frames a side.
set -euo pipefail
bin=${FE_BUILD_DIR:?}/bench/history_panel_bench
work=$(mktemp -d -t fe-bench-history.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$bin" "$work" 120

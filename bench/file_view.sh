#!/usr/bin/env bash
# One frame of the list view (scene recorded and rendered to pixels at 1200 x 720) for a
# folder of 100,000 entries against one of 100 entries: the frame must cost what is visible.
# Then a wheel step's frame in the list and the grid of the 100,000 entries, drawn over the
# frame before (as the window draws it: only what changed, the moved pixels moved) against the
# same frame drawn whole.
set -euo pipefail
bin=${FE_BUILD_DIR:?}/bench/file_view_bench
"$bin" 100
"$bin" wheel 60

#!/usr/bin/env bash
# One frame of the list view (scene recorded and rendered to pixels at 1200 x 720) for a
# folder of 100,000 entries against one of 100 entries: the frame must cost what is visible.
set -euo pipefail
bin=${FE_BUILD_DIR:?}/bench/file_view_bench
"$bin" 100

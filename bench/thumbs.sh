#!/usr/bin/env bash
# Thumbnail speed. thumbs-jpeg-500: thumbnails of 500 JPEG photos of 4000x3000 by the service
# (4 workers, as the window runs it, into a fresh cache) against ImageMagick's
# `convert -thumbnail 256x256` over the same files, four at a time. thumbs-scroll-5000: the
# slowest frame (the grid's drawing recorded and played into a 1200 x 800 buffer) while a grid
# of 5,000 pictures is scrolled through as the workers fill it, against the 60 Hz frame budget.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh"
root=$(cd "$here/.." && pwd)
build=${FE_BUILD_DIR:-$root/build-release}
bin=$build/bench/thumbs_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/thumbs-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

"$bin" generate "$work/photos" 500 4000 3000

# Each run starts with an empty output folder.
empty_out() {
  rm -rf "$work/out"
  mkdir "$work/out"
}
best() { best_of_prepared 2 empty_out "$@"; }
peer_one() { /usr/bin/convert "$1" -thumbnail 256x256 "$2/$(basename "$1" .jpg).png"; }
export -f peer_one
peer_all() {
  find "$work/photos" -name '*.jpg' -print0 |
    xargs -0 -P 4 -I{} bash -c 'peer_one "$1" "$2"' _ {} "$work/out"
}

ours=$(best "$bin" run "$work/photos" "$work/out/cache")
peer=$(best peer_all)
report thumbs-jpeg-500 "$ours" "$peer"

rm -rf "$work/photos"
"$bin" generate "$work/grid" 5000 800 600
slowest=$("$bin" scroll "$work/grid" "$work/grid-cache" 2>/dev/null)
report thumbs-scroll-5000 "$slowest" 0.0167

#!/usr/bin/env bash
# Thumbnail speed. thumbs-jpeg-500: thumbnails of 500 JPEG photos of 4000x3000 by the service
# (4 workers, as the window runs it, into a fresh cache) against ImageMagick's
# `convert -thumbnail 256x256` over the same files, four at a time. thumbs-scroll-5000: the
# slowest frame (the grid's drawing recorded and played into a 1200 x 800 buffer) while a grid
# of 5,000 pictures is scrolled through as the workers fill it, against the 60 Hz frame budget.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FE_BUILD_DIR:-$root/build-release}
bin=$build/bench/thumbs_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/thumbs-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

"$bin" generate "$work/photos" 500 4000 3000

now() { date +%s.%N; }
# best <command...>: the shorter of two runs; "$work/out" is emptied before each run.
best() {
  local b=""
  for _ in 1 2; do
    rm -rf "$work/out"
    mkdir "$work/out"
    local t0 t1
    t0=$(now)
    "$@" >/dev/null
    t1=$(now)
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { d = z - a; if (b == "" || d < b) b = d; printf "%.3f", b }')
  done
  echo "$b"
}
report() {
  awk -v n="$1" -v o="$2" -v p="$3" 'BEGIN { printf "bench %s ours=%.3f peer=%.3f ratio=%.3f\n", n, o, p, o / p }'
}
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

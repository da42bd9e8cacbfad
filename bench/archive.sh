#!/usr/bin/env bash
# Archive speed against bsdtar on a 10,000-file tree of about 200 MiB: extracting a ZIP and a
# .tar.gz (both written by bsdtar), and writing a ZIP of the tree. Each side runs three times
# into a fresh folder; the best time counts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FE_BUILD_DIR:-$root/build-release}
bin=$build/bench/archive_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/archive-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin" generate "$work/tree"
(cd "$work" && bsdtar -a -cf src.zip tree && bsdtar -czf src.tar.gz tree)

now() { date +%s.%N; }
# best <command...>: the shortest of three runs; "$work/out" is removed before each run.
best() {
  local b=""
  for _ in 1 2 3; do
    rm -rf "$work/out" "$work/out.zip"
    sync
    local t0 t1
    t0=$(now)
    "$@" >/dev/null
    t1=$(now)
    b=$(awk -v a="$t0" -v z="$t1" -v b="$b" 'BEGIN { d = z - a; if (b == "" || d < b) b = d; printf "%.3f", b }')
  done
  echo "$b"
}
report() {
  awk -v n="$1" -v o="$2" -v p="$3" 'BEGIN { printf "bench %s ours=%.3f peer=%.3f ratio=%.2f\n", n, o, p, o / p }'
}
peer_extract() { mkdir "$work/out" && bsdtar -xf "$1" -C "$work/out"; }

ours=$(best "$bin" extract "$work/src.zip" "$work/out")
peer=$(best peer_extract "$work/src.zip")
report extract-zip-10k "$ours" "$peer"

ours=$(best "$bin" extract "$work/src.tar.gz" "$work/out")
peer=$(best peer_extract "$work/src.tar.gz")
report extract-targz-10k "$ours" "$peer"

ours=$(best "$bin" create "$work/tree" "$work/out.zip")
peer=$(best bsdtar -a -cf "$work/out.zip" -C "$work" tree)
report create-zip-10k "$ours" "$peer"

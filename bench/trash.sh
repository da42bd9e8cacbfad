#!/usr/bin/env bash
# The trash's large operations in the window, over a trash of 100,000 items (FE_TRASH_ITEMS):
# how long the window's thread is held (ours) against how long rm takes to remove as many
# files with their records (peer), and how long the whole operation takes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FE_BUILD_DIR:-$root/build-release}
bin=$build/bench/trash_bench
if [[ ! -x $bin ]]; then
  echo "trash.sh: $bin is missing (build first)" >&2
  exit 1
fi
count=${FE_TRASH_ITEMS:-100000}
work=$(mktemp -d "${FE_BENCH_DIR:-${TMPDIR:-/tmp}}/trash-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The peer: rm removing as many files and records.
mkdir -p "$work/files" "$work/info"
(cd "$work/files" && seq -f 'item-%.0f.txt' 0 $((count - 1)) | xargs touch)
(cd "$work/info" && seq -f 'item-%.0f.txt.trashinfo' 0 $((count - 1)) | xargs touch)
sync
t0=$(date +%s.%N)
rm -rf "$work/files" "$work/info"
t1=$(date +%s.%N)
peer=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')

"$bin" "$count" | while read -r name held total longest; do
  held=${held#held=}
  total=${total#total=}
  longest=${longest#longest-sync=}
  awk -v n="$name" -v o="$held" -v p="$peer" -v t="$total" -v l="$longest" -v c="$count" \
    'BEGIN { printf "bench trash-%s-%dk ours=%.4f peer=%.4f ratio=%.3f total=%.4f longest-sync=%.4f\n", n, c / 1000, o, p, o / p, t, l }'
done

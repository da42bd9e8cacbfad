#!/usr/bin/env bash
# The record index of a 100,000-item workspace: scanning it into the records catalog against
# `getfattr -R -d` over the same tree, the first page of a two-letter search against the 10 ms
# budget, and the same query as the window's search popup runs it at each keystroke. The index
# pages live on the root folder's extended attributes, far more than ext4 holds on one inode, so
# the workspace sits on a tmpfs in a private mount namespace.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh"
bin=${FE_BUILD_DIR:?}/bench/record_index_bench

if [[ ${FE_BENCH_IN_NAMESPACE:-} != 1 ]]; then
  if ! FE_BENCH_IN_NAMESPACE=1 unshare -m --propagation private bash "$0" "$@"; then
    echo "record_index: needs root and a private mount namespace for tmpfs; skipped" >&2
  fi
  exit 0
fi

work=$(mktemp -d -t fe-bench-index.XXXXXX)
cleanup() {
  umount "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mount -t tmpfs -o size=1g,mode=0700 fe-bench-index "$work"
mkdir "$work/ws"
"$bin" prepare "$work/ws" 100000

ours=$(best_of 3 "$bin" scan "$work/ws")
peer=$(LC_ALL=C.UTF-8 best_of 3 getfattr -R -d "$work/ws")
report index-scan-100k "$ours" "$peer"

ours=$(printf '%.6f' "$("$bin" search "$work/ws" re)")
echo "search-100k: load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2
report search-100k "$ours" 0.010
# The window's search popup at each keystroke: a listing of 100,000 names and every provider.
ours=$(printf '%.6f' "$("$bin" window "$work/ws" re)")
report window-search-100k "$ours" 0.010

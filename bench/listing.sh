#!/usr/bin/env bash
# Listing and sorting 100,000 empty files against `ls -l`, outside and inside a workspace.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh"
bin=${FE_BUILD_DIR:?}/bench/listing_bench
work=$(mktemp -d -t fe-bench-list.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir "$work/plain" "$work/ws"
"$bin" prepare "$work/plain" 100000
"$bin" prepare "$work/ws" 100000 sync

if wanted list-sort-100k; then
  ours=$(MORV_WORKSPACE_ROOTS="$work/none" best_of 3 "$bin" list "$work/plain")
  peer=$(best_of 3 ls -l "$work/plain")
  report list-sort-100k "$ours" "$peer"
fi

if wanted list-sort-100k-workspace; then
  ours=$(MORV_WORKSPACE_ROOTS="$work/ws" best_of 3 "$bin" list "$work/ws")
  peer=$(best_of 3 ls -l "$work/ws")
  report list-sort-100k-workspace "$ours" "$peer"
fi

#!/usr/bin/env bash
# Archive speed against bsdtar on a 10,000-file tree of about 200 MiB: extracting a ZIP and a
# .tar.gz (both written by bsdtar), and writing a ZIP of the tree. Each side runs three times
# into a fresh folder; the best time counts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh"
root=$(cd "$here/.." && pwd)
build=${FE_BUILD_DIR:-$root/build-release}
bin=$build/bench/archive_bench
work=$(mktemp -d "${TMPDIR:-/tmp}/archive-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$bin" generate "$work/tree"
(cd "$work" && bsdtar -a -cf src.zip tree && bsdtar -czf src.tar.gz tree)

# Each run starts without the outputs of the last one.
fresh_out() {
  rm -rf "$work/out" "$work/out.zip"
  sync
}
best() { best_of_prepared 3 fresh_out "$@"; }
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

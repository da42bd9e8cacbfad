#!/usr/bin/env bash
# Copy and move against cp and mv: one 1 GiB file, a tree of 20,000 small files, and that tree
# moved from a tmpfs to the disk; the purge and restore of a Trash of 100,000 items against rm
# and mv. Each side runs warm, alternating, best of 3. The move syncs
# the destination file system before it removes the source, so its peer is mv followed by
# sync -f on the destination.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FE_BUILD_DIR:-$root/build-release}
bin=$build/bench/fileops_bench
if [[ ! -x $bin ]]; then
  echo "fileops.sh: $bin is missing (build first)" >&2
  exit 1
fi
work=$(mktemp -d "${FE_BENCH_DIR:-${TMPDIR:-/tmp}}/fileops-bench.XXXXXX")
cleanup() {
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s.%N; }
# time_cmd VAR command...: runs the command once (after sync) and keeps the best time in VAR.
time_cmd() {
  local var=$1; shift
  sync
  local t0 t1
  t0=$(now)
  "$@"
  t1=$(now)
  local took old=${!var:-}
  took=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')
  if [[ -z $old ]] || awk -v n="$took" -v o="$old" 'BEGIN { exit !(n < o) }'; then
    printf -v "$var" '%s' "$took"
  fi
}
report() {
  awk -v n="$1" -v o="$2" -v p="$3" \
    'BEGIN { printf "bench %s ours=%.4f peer=%.4f ratio=%.3f\n", n, o, p, o / p }'
}

# --- one 1 GiB file -----------------------------------------------------------------------
mkdir -p "$work/src"
"$bin" make-file "$work/src/big.bin" 1024
ours= peer=
for _ in 1 2 3; do
  rm -rf "$work/dest-ours" "$work/dest-peer"; mkdir -p "$work/dest-ours" "$work/dest-peer"
  time_cmd ours "$bin" copy "$work/src/big.bin" "$work/dest-ours"
  time_cmd peer cp "$work/src/big.bin" "$work/dest-peer/"
done
cmp -s "$work/src/big.bin" "$work/dest-ours/big.bin" || { echo "fileops.sh: copy differs" >&2; exit 1; }
report copy-file-1g "$ours" "$peer"
rm -rf "$work/src/big.bin" "$work/dest-ours" "$work/dest-peer"

# --- a tree of 20,000 small files ---------------------------------------------------------
"$bin" make-tree "$work/src/tree" 100 200
ours= peer=
for _ in 1 2 3; do
  rm -rf "$work/dest-ours" "$work/dest-peer"; mkdir -p "$work/dest-ours" "$work/dest-peer"
  time_cmd ours "$bin" copy "$work/src/tree" "$work/dest-ours"
  time_cmd peer cp -a "$work/src/tree" "$work/dest-peer/"
done
diff -r "$work/src/tree" "$work/dest-ours/tree" >/dev/null || { echo "fileops.sh: tree differs" >&2; exit 1; }
report copy-tree-20k "$ours" "$peer"
rm -rf "$work/dest-ours" "$work/dest-peer"

# --- Select All in a Trash of 100,000 items: delete for good, and restore -------------------
# The peers are the plain removal of the trash's two folders, and the plain move of every item
# back (the least any trash can do).
count=${FE_BENCH_TRASH_ITEMS:-100000}
ours= peer=
for _ in 1 2 3; do
  rm -rf "$work/trash"; "$bin" trash-fill "$work/trash" "$count"
  time_cmd ours "$bin" trash-purge "$work/trash"
  [[ -z $(ls -A "$work/trash/data/Trash/files") ]] || { echo "fileops.sh: purge left items" >&2; exit 1; }
  rm -rf "$work/trash"; "$bin" trash-fill "$work/trash" "$count"
  time_cmd peer rm -rf "$work/trash/data/Trash/files" "$work/trash/data/Trash/info"
done
report "trash-purge-$((count / 1000))k" "$ours" "$peer"
ours= peer=
restore_peer() {
  find "$1/data/Trash/files" -mindepth 1 -maxdepth 1 -exec mv -t "$1/items" {} +
  rm -rf "$1/data/Trash/info"
}
for _ in 1 2 3; do
  rm -rf "$work/trash"; "$bin" trash-fill "$work/trash" "$count"
  time_cmd ours "$bin" trash-restore "$work/trash"
  [[ $(ls "$work/trash/items" | wc -l) -eq $count ]] || { echo "fileops.sh: restore lost items" >&2; exit 1; }
  rm -rf "$work/trash"; "$bin" trash-fill "$work/trash" "$count"
  time_cmd peer restore_peer "$work/trash"
done
report "trash-restore-$((count / 1000))k" "$ours" "$peer"
rm -rf "$work/trash"

# --- that tree moved from a tmpfs to the disk ---------------------------------------------
if [[ $(id -u) -ne 0 ]] || ! unshare -m true 2>/dev/null; then
  echo "bench move-tree-xfs skipped: mounting a tmpfs needs root and unshare -m"
  exit 0
fi
export bin work
unshare -m bash -c '
  set -euo pipefail
  mount --make-rprivate /
  tmpfs_dir=$work/tmpfs
  mkdir -p "$tmpfs_dir"
  mount -t tmpfs -o size=2g fileops-bench "$tmpfs_dir"
  trap "umount -l \"$tmpfs_dir\"" EXIT
  now() { date +%s.%N; }
  ours= peer=
  keep_best() {
    if [[ -z ${!1} ]] || awk -v n="$2" -v o="${!1}" "BEGIN { exit !(n < o) }"; then
      printf -v "$1" "%s" "$2"
    fi
  }
  for _ in 1 2 3; do
    for side in ours peer; do
      rm -rf "$work/dest-$side" "$tmpfs_dir/tree"; mkdir -p "$work/dest-$side"
      "$bin" make-tree "$tmpfs_dir/tree" 100 200
      sync
      t0=$(now)
      if [[ $side == ours ]]; then "$bin" move "$tmpfs_dir/tree" "$work/dest-ours"
      else mv "$tmpfs_dir/tree" "$work/dest-peer/" && sync -f "$work/dest-peer"; fi
      t1=$(now)
      keep_best "$side" "$(awk -v a="$t0" -v b="$t1" "BEGIN { printf \"%.6f\", b - a }")"
      [[ ! -e $tmpfs_dir/tree && -d $work/dest-$side/tree ]] || { echo "move failed" >&2; exit 1; }
    done
  done
  awk -v o="$ours" -v p="$peer" \
    "BEGIN { printf \"bench move-tree-xfs ours=%.4f peer=%.4f ratio=%.3f\\n\", o, p, o / p }"
'

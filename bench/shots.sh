#!/usr/bin/env bash
# Screenshot speed. shot-10000: one shot of a folder of 10,000 files (the program started,
# the folder listed with its attributes, one frame laid out, drawn and written as PNG),
# against `ls -l` over the same folder, the listing a user would read instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FE_BUILD_DIR:-$root/build-release}
bin=$build/apps/file-explorer/file-explorer
[[ -x $bin ]] || bin=$build/file-explorer
source "$root/bench/lib/common.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/shots-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

mkdir "$work/folder"
(cd "$work/folder" && seq -f 'file-%05g.txt' 1 10000 | xargs touch)

ours=$(best_of 3 env SDL_VIDEODRIVER=dummy "$bin" --shots "$work/shot.png" --path "$work/folder")
peer=$(best_of 3 ls -l --color=never "$work/folder")
report shot-10000 "$ours" "$peer"

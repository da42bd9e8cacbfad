#!/usr/bin/env bash
# Runs every benchmark beside the tool a user would use instead, one line each:
#   bench <name> ours=<seconds> peer=<seconds> ratio=<ours/peer>
# FE_BENCH_ONLY, a regular expression, limits the run to the benchmarks whose names it matches
# (where a script knows its names: bench/window.sh and bench/listing.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Only the bench lines go to standard output: installing and building report on stderr.
bash "$root/scripts/setup-deps.sh" >&2
FE_BUILD_TYPE=Release FE_BUILD_DIR=${FE_BUILD_DIR:-$root/build-release} bash "$root/scripts/build.sh" >&2
export FE_BUILD_DIR=${FE_BUILD_DIR:-$root/build-release}
for b in "$root"/bench/*.sh; do
  [[ -e $b ]] || continue
  bash "$b"
done

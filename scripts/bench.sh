#!/usr/bin/env bash
# Runs every benchmark beside the tool a user would use instead, one line each:
#   bench <name> ours=<seconds> peer=<seconds> ratio=<ours/peer>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh"
FE_BUILD_TYPE=Release FE_BUILD_DIR=${FE_BUILD_DIR:-$root/build-release} bash "$root/scripts/build.sh"
export FE_BUILD_DIR=${FE_BUILD_DIR:-$root/build-release}
for b in "$root"/bench/*.sh; do
  [[ -e $b ]] || continue
  bash "$b"
done

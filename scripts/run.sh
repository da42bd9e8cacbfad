#!/usr/bin/env bash
# Installs what is missing, builds, and opens the file manager. Arguments pass through.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh"
bash "$root/scripts/build.sh"
exec "${FE_BUILD_DIR:-$root/build}/apps/file-explorer/file-explorer" "$@"

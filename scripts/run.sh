#!/usr/bin/env bash
# Installs what the window needs when it is missing, builds the window (not the tests), and
# opens the file manager. Arguments pass through.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh" --window
bash "$root/scripts/build.sh" --window
exec "${FE_BUILD_DIR:-$root/build}/apps/file-explorer/file-explorer" "$@"

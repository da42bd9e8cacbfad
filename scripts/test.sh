#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through CTest in a sealed
# environment: UTC, the always-present C.UTF-8 locale (so the interface language is the
# default, English), and a temporary home with its own XDG folders.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup-deps.sh"
bash "$root/scripts/build.sh"

sandbox=$(mktemp -d -t fe-test.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
mkdir -p "$sandbox/home" "$sandbox/config" "$sandbox/data" "$sandbox/cache" "$sandbox/state" \
  "$sandbox/runtime"
chmod 0700 "$sandbox/runtime"
export TZ=UTC LANG=C.UTF-8 LC_ALL= LANGUAGE= HOME="$sandbox/home" \
  XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data" \
  XDG_CACHE_HOME="$sandbox/cache" XDG_STATE_HOME="$sandbox/state" \
  XDG_RUNTIME_DIR="$sandbox/runtime"
unset MORV_WORKSPACE_ROOTS MORV_TRUSTED_IDENTITIES VOKRA_APP_ID MORV_USER_ID DISPLAY

cd "${FE_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j "${FE_JOBS:-$(nproc)}" "$@"

#!/usr/bin/env bash
# Configures (once) and builds into build/ (or $FE_BUILD_DIR).
#   build.sh           everything: the window, its tests and its benchmarks
#   build.sh --window  only the window and the helper programs it starts; a build folder made
#                      this way leaves the tests out until a plain build.sh adds them
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FE_BUILD_DIR:-$root/build}
window_only=false
case "${1:-}" in
  --window) window_only=true ;;
  "") ;;
  *)
    echo "usage: build.sh [--window]" >&2
    exit 2
    ;;
esac

cached_tests=$(sed -n 's/^FE_BUILD_TESTS:BOOL=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [[ ! -f $build/build.ninja ]]; then
  tests=ON
  if $window_only; then tests=OFF; fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${FE_BUILD_TYPE:-RelWithDebInfo} \
    -DFE_BUILD_TESTS=$tests >/dev/null
elif ! $window_only && [[ $cached_tests == OFF ]]; then
  cmake -S "$root" -B "$build" -DFE_BUILD_TESTS=ON >/dev/null
fi

if $window_only; then
  cmake --build "$build" -j "${FE_JOBS:-$(nproc)}" --target file-explorer morv-thumbnail-pdf
else
  cmake --build "$build" -j "${FE_JOBS:-$(nproc)}"
fi

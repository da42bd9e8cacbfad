# Shared by the bus benchmarks: each runs in a session bus of its own, with a fresh home, no
# workspace roots, Xvfb, and the window on a folder, running until its bus name is taken.
# Sourcing it brings the bench and end-to-end helpers it stands on.
bus_window_lib=$(dirname "${BASH_SOURCE[0]}")
source "$bus_window_lib/common.sh"
source "$bus_window_lib/../../tests/e2e/lib/e2e.sh"

# start_bus_window FOLDER: starts it; sets app_pid. The listing trace goes to $work/listings,
# the frame trace to $work/frames.
start_bus_window() {
  fresh_home "$work"
  export MORV_WORKSPACE_ROOTS=$work/none
  start_xvfb "$work" 1280x800x24 >/dev/null
  MORV_FILES_LISTING_TRACE=$work/listings MORV_UI_FRAME_TRACE=$work/frames \
    "$build/apps/file-explorer/file-explorer" "$1" >/dev/null 2>"$work/app.err" &
  app_pid=$!
  has_bus_name() { busctl --user status io.morv.FileExplorer >/dev/null 2>&1; }
  wait_for has_bus_name || true
}

#!/usr/bin/env bash
# Searching from the real window under Xvfb, in a fresh home, on a session bus of its own. The workspace root carries a
# version-3 record index naming a file three folders down, which carries its record id. Typing
# a word of its name while the listing has the keyboard opens the search popup; Return reveals
# the record: the window lists the file's folder (checked through MORV_FILES_FOLDER_TRACE).
# Primary+F opens the popup again, a query that matches nothing says so, and Escape closes it
# without touching the listing (Delete typed meanwhile trashes nothing).
# $1 is the built binary. With E2E_SHOTS_DIR set, the frames of each step are kept there.
set -euo pipefail

binary=${1:?usage: window_search.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin files-e2e-search.XXXXXX
fresh_home "$work"

ws=$work/workspace
deep=$ws/projects/2024/finance
mkdir -p "$deep"
echo hello >"$ws/notes.txt"
echo figures >"$deep/Quarterly report.txt"
echo other >"$deep/Budget.txt"
export MORV_WORKSPACE_ROOTS=$ws

# The record on its file, and the root's index: a manifest and its one page.
record=0b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c
folder_record=0b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2d
revision=$(printf 'a%.0s' $(seq 64))
cursor=c0000000-0000-4000-8000-000000000000
setfattr -n user.morv.record-id -v "0x${record//-/}" "$deep/Quarterly report.txt"
setfattr -n user.morv.record-id -v "0x${folder_record//-/}" "$ws/projects"
setfattr -n user.morv.record-index.v3 -v \
  "{\"schema_version\":3,\"revision\":\"$revision\",\"initial_cursor\":\"$cursor\",\"page_entries\":32}" \
  "$ws"
setfattr -n "user.morv.record-index.v3.$revision.$cursor" -v \
  "{\"schema_version\":3,\"revision\":\"$revision\",\"records\":[{\"record_id\":\"$record\",\"path\":\"/projects/2024/finance/Quarterly report.txt\",\"is_dir\":false},{\"record_id\":\"$folder_record\",\"path\":\"/projects\",\"is_dir\":true}]}" \
  "$ws"

e2e_window_files

keep() { # name: the last drawn frame, kept when asked to
  sleep 0.6
  keep_frame_in "${E2E_SHOTS_DIR:-}" "$1"
}

start_xvfb "$work" 1280x800x24 || fail "Xvfb reported no display"

MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame dbus-run-session -- "$binary" \
  2>"$stderr_log" &
app_pid=$!

await_window

xdotool mousemove --window "$win" 1200 760
sleep 0.3
keep 1-start

# Typing in the listing opens the popup with what was typed; Return reveals the best hit.
xdotool type --delay 40 "quarterly"
keep 2-results
xdotool key Return
expect_folder "$deep"
keep 3-revealed

# Primary+F opens it again; nothing matches this; Delete edits the query, not the listing.
xdotool key ctrl+f
xdotool type --delay 40 "zzqx"
keep 4-nothing
xdotool key Delete BackSpace Escape
sleep 0.3
[[ -e "$deep/Quarterly report.txt" && -e "$deep/Budget.txt" ]] || fail "a file left the folder"

# SIGTERM to the window itself (the session bus around it ends with it): exit status 0.
window_pid=$(pgrep -P "$app_pid" -f "$binary" | head -n 1)
[[ -n $window_pid ]] || fail "the window's process is gone"
kill -TERM "$window_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"

echo "window search: all checks passed"

#!/usr/bin/env bash
# The window's chrome in the real window under Xvfb, with a fresh home: Primary+L and a typed
# path open that folder; the Trash in the places sidebar lists a trashed file (proved by
# deleting it for good from the list); the toolbar's view switch turns on the grid (its
# segment is drawn selected). Folders listed are followed through MORV_FILES_FOLDER_TRACE,
# frames through MORV_UI_FRAME_PNG.
# $1 is the built binary. With E2E_KEEP_FRAME set to a folder, the frames of each step are
# kept there (chrome-*.png).
set -euo pipefail

binary=${1:?usage: chrome_window.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin files-chrome.XXXXXX
fresh_home "$work"
ws=$work/workspace
mkdir -p "$ws/alpha" "$HOME/projects/q3"
echo plan >"$HOME/projects/q3/plan.txt"
# One item already in the trash, as the FreeDesktop.org layout keeps it.
trash=$XDG_DATA_HOME/Trash
mkdir -p "$trash/files" "$trash/info"
echo old >"$trash/files/old-report.txt"
printf '[Trash Info]\nPath=%s\nDeletionDate=2024-05-01T10:00:00\n' "$HOME/old-report.txt" \
  >"$trash/info/old-report.txt.trashinfo"
export MORV_WORKSPACE_ROOTS=$ws
e2e_window_files

keep_frame() {
  sleep 0.4
  keep_frame_in "${E2E_KEEP_FRAME:-}" "chrome-$1"
}

start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"

MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
app_pid=$!

await_window

# The window is 1280 x 800 logical pixels. The toolbar is 46 high; the sidebar is 320 wide
# below it. A fresh home has one favourite (Home), so the System section's rows (the
# workspace, "/", the Trash) start at 46 + 10 + 26 + 34 + 10 + 26 = 152, each 34 high.
expect_folder "$ws"
xdotool mousemove --window "$win" 900 700
sleep 0.3
keep_frame start

# Primary+L, a path typed with "~", Enter: the window lists that folder.
xdotool key ctrl+l
sleep 0.2
xdotool type --delay 20 "~/projects/q3"
keep_frame editing
xdotool key Return
expect_folder "$HOME/projects/q3"
keep_frame typed

# The Trash row of the sidebar (the third system row) lists the trash.
xdotool mousemove --window "$win" 100 $((152 + 2 * 34 + 17)) click 1
expect_folder "$trash/files"
keep_frame trash
# The trashed file is in the list: focus it from the keyboard and delete it for good.
xdotool mousemove --window "$win" 900 700 click 1
sleep 0.2
xdotool key Down Delete
sleep 0.3
xdotool key Return
wait_for --seconds 20 test ! -e "$trash/files/old-report.txt" || fail "old-report.txt is still in the trash"

# The view switch sits left of the view-options button at the right end of the toolbar; its
# right half is the grid segment. Selected, it is filled with the accent colour. The grid
# brings the "Sort by" button (104 wide, 6 apart) in between, so the switch moves left by 110.
segment_colour() {
  sleep 0.4
  # One line, newline included: read fails on text that ends without one.
  convert "$frame" -crop "1x1+$1+23" \
    -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]\n' info:
}
read -r r0 g0 b0 < <(segment_colour 1212)
xdotool mousemove --window "$win" 1212 23 click 1
sleep 0.3
xdotool mousemove --window "$win" 900 700
read -r r1 g1 b1 < <(segment_colour $((1212 - 110)))
keep_frame grid
(( b1 > r1 + 60 && b0 < r0 + 40 )) ||
  fail "the grid segment is not shown selected (before $r0,$g0,$b0 after $r1,$g1,$b1)"

close_window

echo "chrome window: all checks passed"

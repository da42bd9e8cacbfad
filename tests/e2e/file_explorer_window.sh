#!/usr/bin/env bash
# The file manager's real window under Xvfb, in a temporary home: the window appears with its
# class, the keyboard moves through folders and makes a new folder (checked through MORV_FILES_FOLDER_TRACE, which
# makes the window append every folder it lists to a file), frames are drawn
# (MORV_UI_FRAME_PNG), SIGTERM closes it with status 0, and without a display it fails with
# "Error: " and status 1; started on a folder, it lists that folder alone.
# $1 is the built binary. With E2E_KEEP_FRAME set, the last frame is copied there.
set -euo pipefail

binary=${1:?usage: file_explorer_window.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin files-e2e.XXXXXX
# A private home with every user folder inside it, and a known start folder.
fresh_home "$work"
ws=$work/workspace
mkdir -p "$ws/alpha/inside" "$ws/beta"
echo hello >"$ws/notes.txt"
export MORV_WORKSPACE_ROOTS=$ws
e2e_window_files

# Without a display the launch fails at once with a message and status 1.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$binary" 2>"$work/nodisplay.err" || status=$?
[[ $status -eq 1 ]] || fail "no display gave status $status"
grep -q '^Error: ' "$work/nodisplay.err" || fail "no display message: $(cat "$work/nodisplay.err")"

start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"

MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
app_pid=$!

# The first frame shows that the window draws.
await_window

# Keys reach the window once the pointer is over it (no window manager: focus follows the
# pointer). The pointer rests low in the window, below the few rows of the listing.
xdotool mousemove --window "$win" 900 700
sleep 0.2

# The title names the folder shown ("<folder> — Files"); the class stays the application id.
expect_title() {
  wait_for test "$(xdotool getwindowname "$win" 2>/dev/null)" = "$1" ||
    fail "title '$(xdotool getwindowname "$win" 2>/dev/null)', not '$1'"
}
expect_title "workspace — Files"
xprop -id "$win" WM_CLASS | grep -qF '"io.morv.file-explorer"' || fail "the class changed"

# Folders sort first: Down focuses alpha, Enter enters it, Backspace goes back up.
xdotool key Down Return
expect_folder "$ws/alpha"
expect_title "alpha — Files"
xdotool key BackSpace
expect_folder "$ws"
expect_title "workspace — Files"
# The listing starts without a selection again: Down twice reaches beta.
xdotool key Down Down Return
expect_folder "$ws/beta"
xdotool key BackSpace
expect_folder "$ws"

# Primary+Shift+N makes "New Folder" and opens its name for editing; the typed name replaces
# the selected one and Enter keeps it. Primary+N alone does nothing.
xdotool key ctrl+n
xdotool key ctrl+shift+n
wait_for test -e "$ws/New Folder" || fail "no New Folder"
# The editor is handed the name at the window's next idle turn.
sleep 0.5
xdotool type --delay 30 "Quarterly plans"
xdotool key Return
wait_for test -e "$ws/Quarterly plans" || fail "the folder was not renamed"
wait_for test ! -e "$ws/New Folder" || fail "New Folder is still there"
[[ -d "$ws/Quarterly plans" ]] || fail "the new folder is not a folder"
[[ $(find "$ws" -mindepth 1 -maxdepth 1 -type d | wc -l) -eq 3 ]] ||
  fail "Primary+N made a folder: $(ls "$ws")"

# Let the last state be drawn, then keep the frame if asked to.
sleep 0.5
if [[ -n ${E2E_KEEP_FRAME:-} ]]; then
  cp "$frame" "$E2E_KEEP_FRAME"
fi

# SIGTERM closes the window like its close button: exit status 0.
close_window

# A folder given on the command line is the only folder listed at the start: the start folder
# is not listed before it (MORV_FILES_LISTING_TRACE: a line per listing made, its folder last).
listings=$work/listings.txt
rm -f "$frame" "$trace"
MORV_FILES_FOLDER_TRACE=$trace MORV_FILES_LISTING_TRACE=$listings MORV_UI_FRAME_PNG=$frame \
  "$binary" "$ws/alpha" 2>"$stderr_log" &
app_pid=$!
await_window
expect_folder "$ws/alpha"
sleep 0.5
listed=$(cut -d ' ' -f 3- "$listings" | sort -u)
[[ $listed == "$ws/alpha" ]] || fail "listed at the start: $listed"
close_window

echo "file explorer window: all checks passed"

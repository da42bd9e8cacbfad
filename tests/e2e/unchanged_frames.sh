#!/usr/bin/env bash
# A frame that would show the picture already on screen is not drawn again, and a window whose
# pixels were lost is drawn again. In a private session bus and under Xvfb, another program
# refreshes the unchanged folder fifty times: each refresh asks for a frame, and the window
# draws (almost) none (MORV_UI_FRAME_TRACE: a line per frame drawn). Then the window is hidden
# and shown again, and the X server shows its picture again.
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: unchanged_frames.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
# Everything below runs in a session bus of its own.
in_own_session_bus "$0" "$@"
e2e_begin files-frames.XXXXXX
fresh_home "$work"
ws=$work/workspace
mkdir -p "$ws"
for i in $(seq 20); do echo "$i" >"$ws/file-$i.txt"; done
export MORV_WORKSPACE_ROOTS=$ws

e2e_window_files

start_xvfb "$work" 1280x800x24 || fail "Xvfb reported no display"

frames=$work/frames.txt
MORV_UI_FRAME_TRACE=$frames MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame \
  "$binary" "$ws" 2>"$stderr_log" &
app_pid=$!
await_window
wait_for has_bus_name || fail "the window took no bus name"
expect_folder "$ws"

frame_count() { wc -l <"$frames"; }
# settled: no frame drawn for a second (the status bubble has come and gone).
settled() {
  local before
  before=$(frame_count)
  sleep 1
  (($(frame_count) == before))
}
wait_for --seconds 30 settled || fail "the window kept drawing: $(frame_count) frames"

before=$(frame_count)
for _ in $(seq 50); do
  expect_reply 'ss "handled" ""' Invoke yss 1 files.refresh '""'
done
wait_for --seconds 30 settled || fail "the window kept drawing after the refreshes"
drawn=$(($(frame_count) - before))
((drawn < 10)) || fail "$drawn frames drawn for 50 refreshes of an unchanged folder"

# Hidden and shown again, the window has lost its pixels: it draws them again.
before=$(frame_count)
xdotool windowunmap --sync "$win"
xdotool windowmap --sync "$win"
redrawn() { (($(frame_count) > before)); }
wait_for --seconds 30 redrawn || fail "the window was not drawn again once shown"
wait_for --seconds 30 settled || fail "the window kept drawing once shown"
# What the X server shows of it is its picture, not an empty window.
import -window "$win" "$work/shown.png" || fail "the window could not be captured"
colours=$(convert "$work/shown.png" -format '%k' info:)
((colours > 16)) || fail "the window shows $colours colours once shown again"

close_window
echo "unchanged frames: all checks passed"

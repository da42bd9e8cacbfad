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
work=$(mktemp -d -t files-chrome.XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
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
export LANG=C.UTF-8 LANGUAGE=en-US LC_ALL=C.UTF-8

trace=$work/trace.txt
frame=$work/frame.png
stderr_log=$work/app.err

fail() {
  echo "FAIL: $*" >&2
  echo "--- folder trace:" >&2
  cat "$trace" >&2 2>/dev/null || true
  echo "--- stderr:" >&2
  cat "$stderr_log" >&2 2>/dev/null || true
  exit 1
}

keep_frame() {
  sleep 0.4
  if [[ -n ${E2E_KEEP_FRAME:-} ]]; then
    mkdir -p "$E2E_KEEP_FRAME"
    cp "$frame" "$E2E_KEEP_FRAME/chrome-$1.png"
  fi
}

source "$(dirname "$0")/lib/xvfb.sh"
start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"

MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
app_pid=$!

for _ in $(seq 600); do
  [[ -s $frame ]] && break
  sleep 0.05
done
[[ -s $frame ]] || fail "no frame written"

win=""
for _ in $(seq 100); do
  for candidate in $(xdotool search --class io.morv.file-explorer 2>/dev/null); do
    if xprop -id "$candidate" WM_CLASS 2>/dev/null | grep -qF '"io.morv.file-explorer"'; then
      win=$candidate
    fi
  done
  [[ -n $win ]] && break
  sleep 0.1
done
[[ -n $win ]] || fail "no window with the class io.morv.file-explorer"

expect_folder() {
  for _ in $(seq 400); do
    [[ -s $trace && $(tail -n 1 "$trace") == "$1" ]] && return 0
    sleep 0.05
  done
  fail "the window never listed $1"
}

expect_gone() {
  for _ in $(seq 400); do
    [[ ! -e $1 ]] && return 0
    sleep 0.05
  done
  fail "$1 is still there"
}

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
expect_gone "$trash/files/old-report.txt"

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

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"

echo "chrome window: all checks passed"

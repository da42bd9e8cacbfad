#!/usr/bin/env bash
# The file manager's real window under Xvfb, in a temporary home: the window appears with its
# class, the keyboard moves through folders and makes a new folder (checked through MORV_FILES_FOLDER_TRACE, which
# makes the window append every folder it lists to a file), frames are drawn
# (MORV_UI_FRAME_PNG), SIGTERM closes it with status 0, and without a display it fails with
# "Error: " and status 1.
# $1 is the built binary. With E2E_KEEP_FRAME set, the last frame is copied there.
set -euo pipefail

binary=${1:?usage: file_explorer_window.sh BUILT_BINARY}
work=$(mktemp -d -t files-e2e.XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private home with every user folder inside it, and a known start folder.
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export XDG_CACHE_HOME=$HOME/.cache XDG_STATE_HOME=$HOME/.local/state
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
ws=$work/workspace
mkdir -p "$ws/alpha/inside" "$ws/beta"
echo hello >"$ws/notes.txt"
export MORV_WORKSPACE_ROOTS=$ws
export LANG=C.UTF-8 LANGUAGE=en-US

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

# Without a display the launch fails at once with a message and status 1.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$binary" 2>"$work/nodisplay.err" || status=$?
[[ $status -eq 1 ]] || fail "no display gave status $status"
grep -q '^Error: ' "$work/nodisplay.err" || fail "no display message: $(cat "$work/nodisplay.err")"

source "$(dirname "$0")/lib/xvfb.sh"
start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"

MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
app_pid=$!

# The first frame shows that the window draws.
for _ in $(seq 600); do
  [[ -s $frame ]] && break
  sleep 0.05
done
[[ -s $frame ]] || fail "no frame written"

# The window library may replace its first window while it sets up drawing, so a window found
# early can vanish: search until one holds still with the class.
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

# Waits until the last folder the window listed is $1.
expect_folder() {
  for _ in $(seq 400); do
    [[ -s $trace && $(tail -n 1 "$trace") == "$1" ]] && return 0
    sleep 0.05
  done
  fail "the window never listed $1"
}

# Keys reach the window once the pointer is over it (no window manager: focus follows the
# pointer). The pointer rests low in the window, below the few rows of the listing.
xdotool mousemove --window "$win" 900 700
sleep 0.2

# Folders sort first: Down focuses alpha, Enter enters it, Backspace goes back up.
xdotool key Down Return
expect_folder "$ws/alpha"
xdotool key BackSpace
expect_folder "$ws"
# The listing starts without a selection again: Down twice reaches beta.
xdotool key Down Down Return
expect_folder "$ws/beta"
xdotool key BackSpace
expect_folder "$ws"

# Waits until the path exists (-e) or is gone (! -e).
expect_path() {
  for _ in $(seq 400); do
    if [[ $1 == "!" ]]; then
      [[ ! -e $2 ]] && return 0
    else
      [[ -e $1 ]] && return 0
    fi
    sleep 0.05
  done
  fail "path check failed: $*"
}

# Primary+Shift+N makes "New Folder" and opens its name for editing; the typed name replaces
# the selected one and Enter keeps it. Primary+N alone does nothing.
xdotool key ctrl+n
xdotool key ctrl+shift+n
expect_path "$ws/New Folder"
# The editor is handed the name at the window's next idle turn.
sleep 0.5
xdotool type --delay 30 "Quarterly plans"
xdotool key Return
expect_path "$ws/Quarterly plans"
expect_path ! "$ws/New Folder"
[[ -d "$ws/Quarterly plans" ]] || fail "the new folder is not a folder"
[[ $(find "$ws" -mindepth 1 -maxdepth 1 -type d | wc -l) -eq 3 ]] ||
  fail "Primary+N made a folder: $(ls "$ws")"

# Let the last state be drawn, then keep the frame if asked to.
sleep 0.5
if [[ -n ${E2E_KEEP_FRAME:-} ]]; then
  cp "$frame" "$E2E_KEEP_FRAME"
fi

# SIGTERM closes the window like its close button: exit status 0.
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"

echo "file explorer window: all checks passed"

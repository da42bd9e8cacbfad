#!/usr/bin/env bash
# The toolkit's real window under Xvfb: a demo window of text field, button, segmented switch
# and context menu is driven with xdotool; the demo reports what its widgets saw. Also checks
# the window class, a worker's wake-up, the shown frame, and exit status 0 on SIGTERM.
# $1 is the file manager's binary; the demo program is built beside it in the build tree.
set -euo pipefail

binary=${1:?usage: toolkit_window.sh BUILT_BINARY}
dir=$(cd "$(dirname "$binary")" && pwd)
demo=""
while [[ $dir != / ]]; do
  if [[ -x $dir/toolkit_demo ]]; then
    demo=$dir/toolkit_demo
    break
  fi
  dir=$(dirname "$dir")
done
[[ -n $demo ]] || { echo "toolkit_demo not found above $binary" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin toolkit-e2e.XXXXXX
e2e_window_files
stderr_log=$work/demo.err
report=$work/report.txt

fail() {
  echo "FAIL: $*" >&2
  echo "--- report:" >&2
  cat "$report" >&2 2>/dev/null || true
  echo "--- demo stderr:" >&2
  cat "$stderr_log" >&2 || true
  exit 1
}

start_xvfb "$work" 1280x1024x24 || fail "Xvfb reported no display"
MORV_UI_FRAME_PNG=$frame "$demo" "$report" 2>"$stderr_log" &
app_pid=$!

# Waits until the report holds the line.
expect_line() {
  wait_for --seconds 15 grep -qxF -- "$1" "$report" 2>/dev/null || fail "report never said: $1"
}

# SDL may replace its first window while it starts: wait for the first shown frame, then take
# the window that holds the class.
await_window org.morv.toolkit-demo
expect_line "size=640x240"
# The worker's result shows without any input.
expect_line "worker=seen"

# Click into the field (the pointer over the window gives it the keyboard), type, then use
# the field's own shortcuts: select all and type over it.
xdotool mousemove --window "$win" 100 32 click 1
xdotool type --delay 20 "hello world"
expect_line "text=hello world"
xdotool key ctrl+a
xdotool type --delay 20 "files"
expect_line "text=files"
xdotool key BackSpace
expect_line "text=file"

# The button: press and release over it.
xdotool mousemove --window "$win" 360 32 click 1
expect_line "presses=1"
# The segmented switch: the second segment.
xdotool mousemove --window "$win" 476 32 click 1
expect_line "view=view 1"

# Context menu: a secondary press opens it; Down twice and Enter choose the second item.
xdotool mousemove --window "$win" 300 120 click 3
sleep 1
xdotool key Down Down Return
expect_line "menu=Rename"
# Shortcut keys arrive as the key with its modifiers (Control+Shift+N as "n").
xdotool key ctrl+shift+n
wait_for --seconds 15 grep -q '^keys=.*\^n' "$report" || fail "Control+Shift+N did not arrive as n"

# The shown frame is a real picture of the window's size.
[[ -s $frame ]] || fail "no frame written"
size=$(od -An -tu1 -j16 -N8 "$frame" | tr -s ' ')
[[ $size == " 0 0 2 128 0 0 0 240" ]] || fail "frame size bytes: $size"

# SIGTERM closes the window like the close button: exit status 0.
close_window

# Without a display the launch fails with a message and status 1.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$demo" "$work/none.txt" 2>"$work/nodisplay.err" ||
  status=$?
[[ $status -eq 1 ]] || fail "no display gave status $status"
grep -q '^Error: NoDisplay' "$work/nodisplay.err" || fail "no display message"

echo "toolkit window: all checks passed"

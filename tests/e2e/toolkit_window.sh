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

work=$(mktemp -d -t toolkit-e2e.XXXXXX)
xvfb_pid=""
demo_pid=""
cleanup() {
  [[ -n $demo_pid ]] && kill "$demo_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/lib/xvfb.sh"
start_xvfb "$work" 1280x1024x24 || { echo "Xvfb reported no display" >&2; exit 1; }

report=$work/report.txt
frame=$work/frame.png
MORV_UI_FRAME_PNG=$frame "$demo" "$report" 2>"$work/demo.err" &
demo_pid=$!

fail() {
  echo "FAIL: $*" >&2
  echo "--- report:" >&2
  cat "$report" >&2 2>/dev/null || true
  echo "--- demo stderr:" >&2
  cat "$work/demo.err" >&2 || true
  exit 1
}

# Waits until the report holds the line.
expect_line() {
  for _ in $(seq 300); do
    grep -qxF -- "$1" "$report" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "report never said: $1"
}

# SDL may replace its first window while it starts: wait for the first shown frame, then take
# the window that holds the class.
for _ in $(seq 300); do
  [[ -s $frame ]] && break
  sleep 0.05
done
[[ -s $frame ]] || fail "no frame shown"
win=$(xdotool search --sync --class org.morv.toolkit-demo | tail -1)
[[ -n $win ]] || fail "no window"
xprop -id "$win" WM_CLASS | grep -qF '"org.morv.toolkit-demo"' || fail "window class"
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
for _ in $(seq 300); do
  grep -q '^keys=.*\^n' "$report" && break
  sleep 0.05
done
grep -q '^keys=.*\^n' "$report" || fail "Control+Shift+N did not arrive as n"

# The shown frame is a real picture of the window's size.
[[ -s $frame ]] || fail "no frame written"
size=$(od -An -tu1 -j16 -N8 "$frame" | tr -s ' ')
[[ $size == " 0 0 2 128 0 0 0 240" ]] || fail "frame size bytes: $size"

# SIGTERM closes the window like the close button: exit status 0.
kill -TERM "$demo_pid"
status=0
wait "$demo_pid" || status=$?
demo_pid=""
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"

# Without a display the launch fails with a message and status 1.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$demo" "$work/none.txt" 2>"$work/nodisplay.err" ||
  status=$?
[[ $status -eq 1 ]] || fail "no display gave status $status"
grep -q '^Error: NoDisplay' "$work/nodisplay.err" || fail "no display message"

echo "toolkit window: all checks passed"

#!/usr/bin/env bash
# The entry context menu in the real window under Xvfb: a secondary click on a file opens it
# (seen in the frame), Escape closes it and the menu key opens it again, and choosing Rename
# with the pointer starts renaming that file: the typed name is on disk after Enter.
# $1 is the built binary. With E2E_KEEP_FRAME set to a folder, the frames of each step are
# kept there (menu-*.png).
set -euo pipefail

binary=${1:?usage: context_menu_rename.sh BUILT_BINARY}
work=$(mktemp -d -t files-e2e-menu.XXXXXX)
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
mkdir -p "$ws"
echo draft >"$ws/draft.txt"
export MORV_WORKSPACE_ROOTS=$ws
export LANG=C.UTF-8 LANGUAGE=en-US LC_ALL=C.UTF-8
frame=$work/frame.png
stderr_log=$work/app.err
pixel="python3 $(dirname "$0")/lib/png_pixel.py"

fail() {
  echo "FAIL: $*" >&2
  echo "--- workspace: $(ls "$ws")" >&2
  cat "$stderr_log" >&2 2>/dev/null || true
  exit 1
}

keep_frame() {
  if [[ -n ${E2E_KEEP_FRAME:-} ]]; then
    mkdir -p "$E2E_KEEP_FRAME"
    cp "$frame" "$E2E_KEEP_FRAME/menu-$1.png"
  fi
}

source "$(dirname "$0")/lib/xvfb.sh"
start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"
MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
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

# The window opens at 1280 x 800: the sidebar is 320 wide, the toolbar and the list's header
# end at 76, so the first row of the list (draft.txt) spans 76 to 110 from x = 320. The menu key opens the menu at the row's left + 24 and top + 24, so the secondary
# click goes to that same point: both open the menu at one place. Its items are 30 pixels
# high below a padding of 6, with a 9-pixel separator after Rename; the probe sits at the top
# of the fourth item (Cut), clear of its text and below the only row.
menu_x=$((320 + 24))
menu_y=$((76 + 24))
probe_x=$((menu_x + 150))
probe_y=$((menu_y + 6 + 2 * 30 + 9 + 3))
rename_y=$((menu_y + 6 + 30 + 15))

probe() { $pixel "$frame" "$probe_x" "$probe_y" 2>/dev/null || echo "unreadable"; }
# Waits until the probe shows (=) or no longer shows (!=) the colour.
expect_probe() {
  for _ in $(seq 100); do
    local now
    now=$(probe)
    if [[ $1 == "=" && $now == "$2" ]] || [[ $1 == "!=" && $now != "$2" && $now != unreadable ]]; then
      return 0
    fi
    sleep 0.05
  done
  keep_frame "failed"
  fail "$3 (probe $(probe), list background $background)"
}

# Keys reach the window once the pointer is over it (no window manager).
xdotool mousemove --window "$win" 900 700
sleep 0.5
background=$(probe)
[[ $background != unreadable ]] || fail "the frame cannot be read"
keep_frame start

xdotool mousemove --window "$win" "$menu_x" "$menu_y" click 3
expect_probe "!=" "$background" "a secondary click on draft.txt opened no menu"
keep_frame clicked
xdotool key Escape
expect_probe "=" "$background" "Escape did not close the menu"
xdotool key Menu
expect_probe "!=" "$background" "after Escape the menu key opened no menu"
keep_frame menu-key
xdotool key Escape
expect_probe "=" "$background" "Escape did not close the menu opened by the key"

xdotool click 3
expect_probe "!=" "$background" "a second secondary click opened no menu"
xdotool mousemove --window "$win" $((menu_x + 40)) "$rename_y" click 1
sleep 0.3
keep_frame renaming
# The whole name is selected in the editor: typing replaces it.
xdotool type --delay 30 "final.txt"
xdotool key Return
for _ in $(seq 200); do
  [[ -e $ws/final.txt ]] && break
  sleep 0.05
done
keep_frame renamed
[[ -e $ws/final.txt ]] || fail "choosing Rename and typing a name did not rename draft.txt"
[[ ! -e $ws/draft.txt ]] || fail "draft.txt is still there"
[[ $(cat "$ws/final.txt") == draft ]] || fail "final.txt does not hold draft.txt's content"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
echo "context menu: a secondary click opened it, Rename renamed the file"

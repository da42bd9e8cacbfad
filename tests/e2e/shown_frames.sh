#!/usr/bin/env bash
# The window draws and shows only what changed in a frame (a hover, the status bubble, a new
# file) and moves the pixels of a list or grid scrolled by the wheel, and what it shows is still
# every frame as drawn whole: under Xvfb, after each change, a capture of the window (import)
# equals the frame drawn whole (MORV_UI_FRAME_PNG) pixel for pixel. The frames of those changes
# draw a small part of the window (MORV_UI_FRAME_TRACE: the pixels each frame drew).
# $1 is the built binary. With E2E_KEEP_FRAME set, the captures that differ are copied there.
set -euo pipefail

binary=${1:?usage: shown_frames.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
skip_without import convert compare xdotool
# Everything below runs in a session bus of its own.
in_own_session_bus "$0" "$@"
e2e_begin files-shown.XXXXXX
fresh_home "$work"
ws=$work/folder
mkdir -p "$ws/Projects" "$ws/Photos"
# Names of many lengths, sizes and a few pictures (thumbnails in the list and the grid).
for i in $(seq 300); do
  head -c $((i * 37)) /dev/zero >"$ws/report-$i-$(printf '%*s' $((i % 17)) '' | tr ' ' x).txt"
done
for i in 1 2 3 4 5 6; do
  LC_ALL=C.UTF-8 convert -size 96x64 "gradient:#c04040-#4060e0" "$ws/picture-$i.png"
done
export MORV_WORKSPACE_ROOTS=

e2e_window_files
start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"
frames=$work/frames.txt
MORV_UI_FRAME_TRACE=$frames MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame \
  "$binary" "$ws" 2>"$stderr_log" &
app_pid=$!
await_window
expect_folder "$ws"

frame_count() { wc -l <"$frames"; }
# settled: no frame shown for half a second.
settled() {
  local before
  before=$(frame_count)
  sleep 0.5
  (($(frame_count) == before))
}

# capture: once the window has settled, its capture and its last frame drawn whole, taken with
# no frame in between (a frame can come at any time: the status bubble fades by itself).
capture() {
  local before
  wait_for --seconds 30 settled || return 1
  before=$(frame_count)
  import -window "$win" "$work/shown.png" || return 1
  LC_ALL=C.UTF-8 convert "$work/shown.png" -alpha off "$work/shown-rgb.png"
  LC_ALL=C.UTF-8 convert "$frame" -alpha off "$work/drawn-rgb.png"
  (($(frame_count) == before))
}

# shown_as_drawn WHAT: once the window has settled, its capture is the last frame drawn whole.
checks=0
shown_as_drawn() {
  wait_for --seconds 30 capture || fail "the window could not be captured between frames ($1)"
  local differ
  differ=$(LC_ALL=C.UTF-8 compare -metric AE "$work/shown-rgb.png" "$work/drawn-rgb.png" null: 2>&1 ||
    true)
  if [[ $differ != 0 ]]; then
    if [[ -n ${E2E_KEEP_FRAME:-} ]]; then
      mkdir -p "$E2E_KEEP_FRAME"
      cp "$work/shown-rgb.png" "$E2E_KEEP_FRAME/shown.png"
      cp "$work/drawn-rgb.png" "$E2E_KEEP_FRAME/drawn.png"
    fi
    fail "after $1 the window shows $differ pixels that differ from the frame drawn whole"
  fi
  checks=$((checks + 1))
}

# drawn_since N: the pixels each frame after the first N drew, one a line.
drawn_since() { tail -n +"$(($1 + 1))" "$frames" | awk '{ print $3 }'; }
# small_frames_since N WHAT: the frames after the first N drew at most a third of the window each.
whole=$((1280 * 800))
small_frames_since() {
  local most
  most=$(drawn_since "$1" | sort -g | tail -n 1)
  [[ -n $most ]] || fail "no frame was shown for $2"
  ((most * 3 <= whole)) || fail "a frame for $2 drew $most pixels of $whole"
}

shown_as_drawn "the first frames"

# The pointer over the list: its row lights up, then the next row's.
before=$(frame_count)
xdotool mousemove --window "$win" 700 300
shown_as_drawn "the pointer came over a row"
xdotool mousemove --window "$win" 700 338
shown_as_drawn "the pointer moved to the next row"
small_frames_since "$before" "the hover"

# Wheel steps down and up the list, the row under the pointer lit all the while.
before=$(frame_count)
for step in 5 5 4 5 5 4; do
  xdotool click "$step"
  shown_as_drawn "a wheel step in the list (button $step)"
done
small_frames_since "$before" "the wheel steps in the list"

# A new file: the listing and the item count's bubble, which fades in and later out.
before=$(frame_count)
: >"$ws/zz-new-file.txt"
drew_since_before() { (($(frame_count) > before)); }
wait_for --seconds 20 drew_since_before || fail "no frame after the new file"
shown_as_drawn "a new file was listed"
sleep 3
shown_as_drawn "the item count's bubble faded out"
small_frames_since "$before" "the new file and the bubble"

# The grid: the view switch's right half, at the toolbar's right end.
xdotool mousemove --window "$win" 1212 23 click 1
shown_as_drawn "the grid was chosen"
xdotool mousemove --window "$win" 640 420
shown_as_drawn "the pointer came over a cell"
before=$(frame_count)
for step in 5 5 4 5 4; do
  xdotool click "$step"
  shown_as_drawn "a wheel step in the grid (button $step)"
done
small_frames_since "$before" "the wheel steps in the grid"

close_window
echo "shown frames: $checks captures equal the frames drawn whole"

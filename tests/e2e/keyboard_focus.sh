#!/usr/bin/env bash
# The keyboard reaches every part of the real window under Xvfb, without the pointer: from the
# start it goes to the places (Tab in English, F6 in German), where the arrows and Enter open
# another place; it comes back to the list (Tab in English, Escape in German), where Down
# selects an entry and Delete moves it to the Trash (checked on disk); then F6 and Shift+Tab
# reach the toolbar's Up button, which Enter (English) or Space (German) presses. At each step
# the frame shows the focus ring (the dark theme's #7FB0FF) on the part that has the keyboard
# and on no other.
# $1 is the built binary. With E2E_KEEP_FRAMES set to a folder, the frames of each step are
# kept there (<language>-<step>.png) to be looked at.
set -euo pipefail

binary=${1:?usage: keyboard_focus.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
skip_without xdotool Xvfb python3
e2e_begin files-e2e-focus.XXXXXX
start_xvfb "$work" 1600x1000x24 || { echo "FAIL: Xvfb reported no display" >&2; exit 1; }

# The window's parts in its 1280 x 800 frame: the toolbar across the top, the places below it
# on the left and the list beside them.
ring_colour="127 176 255"
toolbar_area="0 0 1280 44"
places_area="0 50 316 800"
list_area="324 50 1280 800"

# measure_rings: the ring's pixels in each area of the last frame (read once), into
# rings[AREA] and, for messages, last_counts.
declare -A rings
measure_rings() {
  local counts name
  # shellcheck disable=SC2086 # the colour and the areas are lists of numbers
  counts=$(python3 "$here/lib/png_pixel.py" "$frame" count $ring_colour $toolbar_area \
    $places_area $list_area 2>/dev/null) || counts=""
  read -r -d '' 'rings[toolbar]' 'rings[places]' 'rings[list]' <<<"$counts" || true
  last_counts=""
  for name in toolbar places list; do
    [[ ${rings[$name]:-} =~ ^[0-9]+$ ]] || rings[$name]=0
    last_counts+="$name=${rings[$name]} "
  done
}

# ring_only_in NAME: the ring is drawn in the named area (a whole ring, not a stray pixel) and
# in neither of the two others.
ring_only_in() {
  measure_rings
  local name
  [[ ${rings[$1]} -ge 60 ]] || return 1
  for name in toolbar places list; do
    [[ $name == "$1" || ${rings[$name]} -le 4 ]] || return 1
  done
}

# expect_ring NAME STEP: waits until the ring is in the named area alone; keeps the frame.
expect_ring() {
  local _
  # Reading a frame takes a while: the keys' frame is given time to come first.
  sleep 0.4
  for _ in $(seq 12); do
    if ring_only_in "$1"; then
      keep_frame_in "${E2E_KEEP_FRAMES:-}" "$language-$2"
      return 0
    fi
    sleep 0.25
  done
  keep_frame_in "${E2E_KEEP_FRAMES:-}" "$language-$2-failed"
  fail "at '$2' the focus ring is not on the $1 alone ($last_counts)"
}

# One round in a language: LANGUAGE, the keys to the places, the keys back to the list, the
# key that presses Up.
round() {
  language=$1
  local to_places=$2 to_list=$3 press=$4
  local run=$work/$language
  mkdir -p "$run"
  fresh_home "$run"
  if [[ $language == de ]]; then
    export LC_ALL=de_DE.UTF-8 LANGUAGE=de-DE
  fi
  ws=$run/workspace
  mkdir -p "$ws"
  echo draft >"$ws/a-draft.txt"
  echo keep >"$ws/b-keep.txt"
  echo notes >"$HOME/notes.txt"
  export MORV_WORKSPACE_ROOTS=$ws
  e2e_window_files

  # Started in the home folder: its place is the first row of the places, the workspace the
  # one below it.
  MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame "$binary" "$HOME" 2>"$stderr_log" &
  app_pid=$!
  await_window
  expect_folder "$HOME"
  # Keys reach the window while the pointer is over it; it rests on the list's empty space.
  xdotool mousemove --window "$win" 900 700
  sleep 0.3
  measure_rings
  [[ $((rings[toolbar] + rings[places] + rings[list])) -le 4 ]] ||
    fail "a focus ring before any key ($last_counts)"

  # shellcheck disable=SC2086 # key lists
  xdotool key --delay 80 $to_places
  expect_ring places places
  xdotool key --delay 80 Down Return
  expect_folder "$ws"
  expect_ring places place-opened

  # shellcheck disable=SC2086
  xdotool key $to_list
  expect_ring list list
  xdotool key Down
  sleep 0.3
  xdotool key Delete
  wait_for test ! -e "$ws/a-draft.txt" || fail "a-draft.txt was not moved"
  [[ -e $XDG_DATA_HOME/Trash/files/a-draft.txt ]] || fail "a-draft.txt is not in the Trash"
  [[ -e $ws/b-keep.txt ]] || fail "b-keep.txt went too"
  expect_ring list deleted

  # F6 goes to the toolbar (at the path), Shift+Tab to the Up button before it.
  xdotool key --delay 80 F6 shift+Tab
  expect_ring toolbar up-button
  xdotool key "$press"
  expect_folder "$run"
  expect_ring toolbar went-up

  close_window
}

round en "Tab Tab Tab Tab Tab" Tab Return
round de "F6 F6" Escape space
echo "keyboard focus: places, list, Delete and the Up button reached without the pointer"

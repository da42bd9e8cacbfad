#!/usr/bin/env bash
# A command acts on the entry the user chose, not on the row it sat at: in the real window
# under Xvfb, select a file by keyboard, change the order from the context menu, press Delete,
# and the chosen file (not the one that moved onto its row) is in the trash.
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: sort_then_trash.sh BUILT_BINARY}
work=$(mktemp -d -t files-e2e-sort.XXXXXX)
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
# By name a-keep comes first; by date it comes last (it is the newest).
echo keep >"$ws/a-keep.txt"
echo junk >"$ws/b-junk.txt"
echo mid >"$ws/c-mid.txt"
touch -d '2020-01-01 00:00' "$ws/b-junk.txt"
touch -d '2022-01-01 00:00' "$ws/c-mid.txt"
touch -d '2024-01-01 00:00' "$ws/a-keep.txt"
export MORV_WORKSPACE_ROOTS=$ws
export LANG=C.UTF-8 LANGUAGE=en-US
frame=$work/frame.png
stderr_log=$work/app.err

fail() {
  echo "FAIL: $*" >&2
  echo "--- workspace: $(ls "$ws")" >&2
  echo "--- trash: $(ls "$XDG_DATA_HOME/Trash/files" 2>/dev/null)" >&2
  cat "$stderr_log" >&2 2>/dev/null || true
  exit 1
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
xdotool mousemove --window "$win" 900 700
sleep 0.3

# Down selects a-keep.txt; the menu key opens its context menu; End goes to its last item
# (Open Terminal Here) and Up to "Sort by Date", which Enter chooses.
xdotool key Down
sleep 0.2
xdotool key Menu
sleep 0.3
xdotool key End Up Return
sleep 0.3
xdotool key Delete

for _ in $(seq 200); do
  [[ ! -e $ws/a-keep.txt ]] && break
  sleep 0.05
done
[[ ! -e $ws/a-keep.txt ]] || fail "a-keep.txt was not trashed"
[[ -e $ws/b-junk.txt ]] || fail "b-junk.txt, which moved onto the chosen row, was trashed"
[[ -e $XDG_DATA_HOME/Trash/files/a-keep.txt ]] || fail "a-keep.txt is not in the trash"

# The order really is by date: Primary+Z brings a-keep.txt back, End goes to the last row
# (a-keep.txt by date, c-mid.txt by name) and Delete trashes it again.
xdotool key ctrl+z
for _ in $(seq 200); do
  [[ -e $ws/a-keep.txt ]] && break
  sleep 0.05
done
[[ -e $ws/a-keep.txt ]] || fail "undo did not bring a-keep.txt back"
sleep 0.3
xdotool key End Delete
for _ in $(seq 200); do
  [[ ! -e $ws/a-keep.txt ]] && break
  sleep 0.05
done
[[ ! -e $ws/a-keep.txt && -e $ws/c-mid.txt ]] || fail "the listing was not sorted by date"

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
echo "sort then trash: the chosen file went to the trash"

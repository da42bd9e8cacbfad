#!/usr/bin/env bash
# A command acts on the entry the user chose, not on the row it sat at: in the real window
# under Xvfb, select a file by keyboard, change the order from the context menu, press Delete,
# and the chosen file (not the one that moved onto its row) is in the trash.
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: sort_then_trash.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin files-e2e-sort.XXXXXX
fresh_home "$work"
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
e2e_window_files

fail() {
  echo "FAIL: $*" >&2
  echo "--- workspace: $(ls "$ws")" >&2
  echo "--- trash: $(ls "$XDG_DATA_HOME/Trash/files" 2>/dev/null)" >&2
  cat "$stderr_log" >&2 2>/dev/null || true
  exit 1
}

start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"
MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
app_pid=$!
await_window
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

wait_for test ! -e "$ws/a-keep.txt" || fail "a-keep.txt was not trashed"
[[ -e $ws/b-junk.txt ]] || fail "b-junk.txt, which moved onto the chosen row, was trashed"
[[ -e $XDG_DATA_HOME/Trash/files/a-keep.txt ]] || fail "a-keep.txt is not in the trash"

# The order really is by date: Primary+Z brings a-keep.txt back, End goes to the last row
# (a-keep.txt by date, c-mid.txt by name) and Delete trashes it again.
xdotool key ctrl+z
wait_for test -e "$ws/a-keep.txt" || fail "undo did not bring a-keep.txt back"
sleep 0.3
xdotool key End Delete
wait_for test ! -e "$ws/a-keep.txt" || true
[[ ! -e $ws/a-keep.txt && -e $ws/c-mid.txt ]] || fail "the listing was not sorted by date"

close_window
echo "sort then trash: the chosen file went to the trash"

#!/usr/bin/env bash
# The entry context menu in the real window under Xvfb: a secondary click on a file opens it
# (seen in the frame), Escape closes it and the menu key opens it again, and choosing Rename
# with the pointer starts renaming that file: the typed name is on disk after Enter.
# $1 is the built binary. With E2E_KEEP_FRAME set to a folder, the frames of each step are
# kept there (menu-*.png).
set -euo pipefail

binary=${1:?usage: context_menu_rename.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin files-e2e-menu.XXXXXX
fresh_home "$work"
ws=$work/workspace
mkdir -p "$ws"
echo draft >"$ws/draft.txt"
export MORV_WORKSPACE_ROOTS=$ws
e2e_window_files

fail() {
  echo "FAIL: $*" >&2
  echo "--- workspace: $(ls "$ws")" >&2
  cat "$stderr_log" >&2 2>/dev/null || true
  exit 1
}

keep_frame() { keep_frame_in "${E2E_KEEP_FRAME:-}" "menu-$1"; }

start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"
MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
app_pid=$!
await_window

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
wait_for test -e "$ws/final.txt" || true
keep_frame renamed
[[ -e $ws/final.txt ]] || fail "choosing Rename and typing a name did not rename draft.txt"
[[ ! -e $ws/draft.txt ]] || fail "draft.txt is still there"
[[ $(cat "$ws/final.txt") == draft ]] || fail "final.txt does not hold draft.txt's content"

close_window
echo "context menu: a secondary click opened it, Rename renamed the file"

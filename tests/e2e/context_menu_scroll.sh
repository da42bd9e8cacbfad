#!/usr/bin/env bash
# A context menu taller than the window, in the real window under Xvfb: in a window 560 pixels
# tall, a collaborative file's menu (with a template, a filled clipboard and, where user
# attributes work, a version history with an open conflict) runs past the bottom. The menu is
# cut to the window, the wheel over it scrolls it to its end, and a click on "Sort by Date",
# below the bottom before, sorts the list by date: End then Delete trashes the newest file,
# which only the order by date puts last.
# $1 is the built binary. With E2E_KEEP_FRAME set to a folder, the frames of each step are
# kept there (menu-scroll-*.png).
set -euo pipefail

binary=${1:?usage: context_menu_scroll.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
source "$here/lib/history.sh"
e2e_begin files-e2e-menu-scroll.XXXXXX
fresh_home "$work"
export MORV_TRUSTED_IDENTITIES=$work/no-identities.json
ws=$work/workspace
mkdir -p "$ws" "$HOME/Templates"
echo letter >"$HOME/Templates/Letter.txt"
# By name a-keep comes first and c-mid last; by date a-keep comes last (it is the newest).
echo keep >"$ws/a-keep.txt"
echo junk >"$ws/b-junk.txt"
echo mid >"$ws/c-mid.txt"

# A version history with an open conflict adds its items to a-keep.txt's menu where user
# attributes can be set; without them the menu still runs past the bottom by the items below.
history=$(conflicted_history 0b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c \
  11111111-1111-4111-8111-111111111111 22222222-2222-4222-8222-222222222222 \
  33333333-3333-4333-8333-333333333333)
setfattr -n user.morv.history -v "$history" "$ws/a-keep.txt" 2>/dev/null ||
  echo "note: no user attributes here; the menu is shorter"
touch -d '2020-01-01 00:00' "$ws/b-junk.txt"
touch -d '2022-01-01 00:00' "$ws/c-mid.txt"
touch -d '2024-01-01 00:00' "$ws/a-keep.txt"
export MORV_WORKSPACE_ROOTS=$ws
e2e_window_files
pixel="python3 $here/lib/png_pixel.py"

fail() {
  echo "FAIL: $*" >&2
  echo "--- workspace: $(ls "$ws")" >&2
  echo "--- trash: $(ls "$XDG_DATA_HOME/Trash/files" 2>/dev/null)" >&2
  cat "$stderr_log" >&2 2>/dev/null || true
  exit 1
}

keep_frame() { keep_frame_in "${E2E_KEEP_FRAME:-}" "menu-scroll-$1"; }

# The window opens as tall as the screen leaves room for.
start_xvfb "$work" 1280x560x24 || fail "Xvfb reported no display"
MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
app_pid=$!
await_window
read -r _ height < <($pixel "$frame" size)
[[ $height == 560 ]] || fail "the window is $height pixels tall, not 560"

# The sidebar is 320 wide and the list's first row (a-keep.txt) spans 76 to 110; the menu opens
# at the pointer's x. Cut to the window, it spans its whole height with a 20-pixel scroll arrow
# strip at the top and bottom and a padding of 6 inside them. Scrolled to its end, its last
# item (Open Terminal Here) ends at 560 - 20 - 6 = 534; above it a 9-pixel separator and
# "Sort by Date", 30 pixels high: 465 to 495.
menu_x=344
row_y=93
probe_x=$((menu_x + 150))
probe_y=548 # in the bottom strip of the cut menu, beside its arrow
by_date_y=480

# Keys reach the window once the pointer is over it (no window manager).
xdotool mousemove --window "$win" 900 400
sleep 0.5
background=$(probe)
[[ $background != unreadable ]] || fail "the frame cannot be read"

# Select a-keep.txt and copy it (the menu then offers Paste), then open its menu.
xdotool mousemove --window "$win" "$menu_x" "$row_y" click 1
sleep 0.2
xdotool key ctrl+c
sleep 0.2
xdotool click 3
expect_probe "!=" "$background" "the menu does not reach the window's bottom edge"
keep_frame clamped

# The wheel over the menu scrolls it to its end; further turns change nothing.
xdotool mousemove --window "$win" $((menu_x + 60)) 300
for _ in $(seq 30); do
  xdotool click 5
  sleep 0.02
done
sleep 0.4
keep_frame scrolled
xdotool mousemove --window "$win" $((menu_x + 60)) "$by_date_y" click 1
expect_probe "=" "$background" "the click on Sort by Date did not close the menu"
sleep 0.3

# Sorted by date, the last row is a-keep.txt (by name it would be c-mid.txt).
xdotool key End
sleep 0.2
xdotool key Delete
wait_for test ! -e "$ws/a-keep.txt" || true
keep_frame sorted
[[ -e $ws/c-mid.txt ]] || fail "c-mid.txt was trashed: the list was not sorted by date"
[[ ! -e $ws/a-keep.txt ]] || fail "a-keep.txt, last by date, was not trashed"
[[ -e $XDG_DATA_HOME/Trash/files/a-keep.txt ]] || fail "a-keep.txt is not in the trash"

close_window
echo "context menu scroll: the wheel reached Sort by Date below the bottom and it sorted by date"

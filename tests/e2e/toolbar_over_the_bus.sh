#!/usr/bin/env bash
# Another program presses the toolbar's buttons: in a private session bus and under Xvfb,
# `busctl --user` invokes "morv.ui.control.invoke" with a button's id and the window acts as if
# the button were clicked. Up, Back and Forward move between folders, the sort and view-option
# buttons are pressed, the list/grid switch is chosen by its segment, Extract unpacks the
# archive being browsed, a disabled button's refusal comes back as it is, and an id no control
# has is unhandled.
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: toolbar_over_the_bus.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
skip_without dbus-run-session busctl Xvfb python3
# Everything below runs in a session bus of its own.
in_own_session_bus "$0" "$@"
e2e_begin files-toolbar-bus.XXXXXX
fresh_home "$work"
ws=$work/workspace
mkdir -p "$ws/inner"
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("packed.txt", "from the archive\n")' "$ws/box.zip"
export MORV_WORKSPACE_ROOTS=$ws

e2e_window_files

start_xvfb "$work" 1280x800x24 || fail "Xvfb reported no display"

MORV_FILES_FOLDER_TRACE=$trace "$binary" "$ws" 2>"$stderr_log" &
app_pid=$!

wait_for has_bus_name || fail "the window took no bus name"

# press WANT CONTROL: presses the control and expects the answer WANT. The window shows its
# buttons once it has laid itself out, and their state as of its last layout, so a press that
# nothing took yet (unhandled, or refused by a button still shown disabled) is tried again;
# any other answer is final.
press() {
  local want=$1 control=$2 got=""
  for _ in $(seq 100); do
    got=$("${bus[@]}" Invoke yss 1 morv.ui.control.invoke "\"$control\"" 2>&1) || true
    [[ $got == "$want" ]] && return 0
    [[ $got == 'ss "unhandled" ""' || $got == 'ss "refused" "the control is disabled"' ]] ||
      break
    sleep 0.05
  done
  fail "pressing $control answered: $got (wanted: $want)"
}

expect_folder "$ws"
# A fresh window has no history: Back is shown disabled, and pressing it is refused.
press 'ss "refused" "the control is disabled"' files.back
expect_reply 'ss "unhandled" ""' Invoke yss 1 morv.ui.control.invoke '"files.no-such-control"'

expect_reply 'ss "handled" ""' Invoke yss 2 files.open "\"files.entry:$(local_key "$ws/inner")\""
expect_folder "$ws/inner"
press 'ss "handled" ""' files.up
expect_folder "$ws"
press 'ss "handled" ""' files.back
expect_folder "$ws/inner"
press 'ss "handled" ""' files.forward
expect_folder "$ws"

# The list/grid switch is chosen as a segmented control: the grid brings the sort button, the
# list takes it away. A segment beyond the two and a choice sent as an effect are refused.
select_view() {
  local want=$1 type=$2 index=$3 got=""
  for _ in $(seq 100); do
    got=$("${bus[@]}" Invoke yss "$type" morv.ui.segmented.select \
      "{\"control\":\"files.view-mode\",\"index\":$index}" 2>&1) || true
    [[ $got == "$want" ]] && return 0
    [[ $got == 'ss "unhandled" ""' ]] || break
    sleep 0.05
  done
  fail "choosing segment $index of the view switch answered: $got (wanted: $want)"
}
select_view 'ss "handled" ""' 2 1
press 'ss "handled" ""' files.sort_menu
select_view 'ss "handled" ""' 2 0
sort_button_gone() {
  [[ $("${bus[@]}" Invoke yss 1 morv.ui.control.invoke '"files.sort_menu"' 2>&1) == \
    'ss "unhandled" ""' ]]
}
wait_for sort_button_gone || fail "the list view still shows the grid's sort button"
select_view 'ss "refused" "the segment index is out of range"' 2 2
select_view 'ss "refused" "a segment choice changes the view and is no effect"' 1 1
sort_button_gone || fail "a refused segment choice turned on the grid"

press 'ss "handled" ""' files.view_menu
expect_reply 'ss "handled" ""' Invoke yss 2 files.folder-command '"grid"'
press 'ss "handled" ""' files.sort_menu

# Inside the archive the toolbar offers Extract, which unpacks it beside itself.
expect_reply 'ss "handled" ""' Invoke yss 2 files.open "\"files.entry:$(local_key "$ws/box.zip")\""
press 'ss "handled" ""' files.archive.extract
wait_for test -f "$ws/box/packed.txt" || fail "Extract left no box/packed.txt: $(ls "$ws")"
[[ $(cat "$ws/box/packed.txt") == "from the archive" ]] || fail "the extracted file differs"

close_window
echo "toolbar over the bus: all checks passed"

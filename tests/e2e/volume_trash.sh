#!/usr/bin/env bash
# The Trash place of the real window shows the items of a volume's own trash beside those of
# the home trash, and a command there reaches the one chosen: under Xvfb, a file on a private
# tmpfs is trashed with Delete (it goes to the volume's .Trash-<uid>), the Trash place lists it
# beside a home trash item, and End, Delete, Return remove it for good from the volume. Opened
# by its path, the volume's trash keeps the trash's rules: Delete asks before deleting for good,
# and nothing is trashed again or made there. Bound elsewhere (a bind mount looks like the top
# of a volume of its own), the volume's trash and the home trash are the trash all the same:
# nothing is made there, Delete asks before deleting for good, and deletes through the bind.
# Needs root and unshare for the private mounts; skips otherwise. $1 is the built binary.
set -euo pipefail

binary=${1:?usage: volume_trash.sh BUILT_BINARY}
if [[ -z ${E2E_PRIVATE_MOUNTS:-} ]]; then
  if [[ $(id -u) -ne 0 ]] || ! command -v unshare >/dev/null ||
    ! unshare -m --propagation private true 2>/dev/null; then
    echo "skipped: needs root and unshare for a private tmpfs mount"
    exit 77
  fi
  E2E_PRIVATE_MOUNTS=1 exec unshare -m --propagation private bash "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin files-e2e-volume-trash.XXXXXX
fresh_home "$work"
volume=$work/volume
mkdir -p "$volume"
if ! mount -t tmpfs -o size=16m files-e2e-volume "$volume"; then
  echo "skipped: cannot mount a tmpfs here"
  exit 77
fi
# Lazily: the window may still hold the volume when the run ends.
bound=$work/bound
bound_home=$work/bound-home
trap 'umount -l "$bound" "$bound_home" 2>/dev/null || true
umount -l "$volume" 2>/dev/null || true
e2e_end' EXIT
mkdir -p "$volume/docs"
echo volume >"$volume/docs/on-volume.txt"
trash=$XDG_DATA_HOME/Trash
mkdir -p "$trash/files" "$trash/info"
echo home >"$trash/files/at-home.txt"
printf '[Trash Info]\nPath=%s\nDeletionDate=2024-01-02T03:04:05\n' "$HOME/at-home.txt" \
  >"$trash/info/at-home.txt.trashinfo"
volume_trash=$volume/.Trash-$(id -u)
e2e_window_files
listing=$work/listing.txt

fail() {
  echo "FAIL: $*" >&2
  echo "--- volume trash: $(ls -A "$volume_trash/files" 2>/dev/null)" >&2
  echo "--- home trash: $(ls -A "$trash/files" 2>/dev/null)" >&2
  echo "--- listings:" >&2
  cat "$listing" >&2 2>/dev/null || true
  e2e_window_logs
  exit 1
}

start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"
MORV_FILES_FOLDER_TRACE=$trace MORV_FILES_LISTING_TRACE=$listing MORV_UI_FRAME_PNG=$frame \
  "$binary" "$volume/docs" 2>"$stderr_log" &
app_pid=$!
await_window
expect_folder "$volume/docs"
xdotool mousemove --window "$win" 900 700
sleep 0.3

xdotool key Down Delete
wait_for test -e "$volume_trash/files/on-volume.txt" ||
  fail "on-volume.txt did not go to the volume's own trash"

xdotool key ctrl+l
sleep 0.2
xdotool type --delay 20 "$trash/files"
xdotool key Return
expect_folder "$trash/files"
wait_for grep -q " 2 $trash/files\$" "$listing" || fail "the Trash place does not show both items"

# By name, on-volume.txt is the last row: delete it for good; the home item stays.
sleep 0.3
xdotool key End Delete
sleep 0.3
xdotool key Return
wait_for test ! -e "$volume_trash/files/on-volume.txt" ||
  fail "on-volume.txt is still in the volume's trash"
[[ ! -e $volume_trash/info/on-volume.txt.trashinfo ]] || fail "its record is left behind"
[[ -e $trash/files/at-home.txt ]] || fail "the home trash item was removed too"

# The volume's trash opened by its path is the trash too: Delete on its item asks before
# deleting it for good (Escape keeps it, with its record, under its own name), New Folder makes
# nothing there, and Delete then Return removes the item and its record.
echo again >"$volume_trash/files/v.txt"
printf '[Trash Info]\nPath=docs/v.txt\nDeletionDate=2024-01-02T03:04:05\n' \
  >"$volume_trash/info/v.txt.trashinfo"
xdotool key ctrl+l
sleep 0.2
xdotool type --delay 20 "$volume_trash/files"
xdotool key Return
expect_folder "$volume_trash/files"
wait_for grep -q " 1 $volume_trash/files\$" "$listing" || fail "the volume's trash does not list v.txt"
sleep 0.3
xdotool key Down Delete
sleep 0.5
xdotool key Escape
sleep 0.3
xdotool key ctrl+shift+n
sleep 0.5
[[ $(ls -A "$volume_trash/files") == v.txt ]] || fail "the volume's trash changed: Delete or New Folder acted there"
[[ -e $volume_trash/info/v.txt.trashinfo ]] || fail "v.txt lost its record"
[[ $(ls -A "$trash/files") == at-home.txt ]] || fail "v.txt went to the home trash"
xdotool key Delete
sleep 0.3
xdotool key Return
wait_for test ! -e "$volume_trash/files/v.txt" || fail "v.txt was not deleted for good"
[[ ! -e $volume_trash/info/v.txt.trashinfo ]] || fail "the record of v.txt is left behind"

# The volume's trash and the home trash bound elsewhere, and opened there.
echo bound >"$volume_trash/files/w.txt"
printf '[Trash Info]\nPath=docs/w.txt\nDeletionDate=2024-01-02T03:04:05\n' \
  >"$volume_trash/info/w.txt.trashinfo"
mkdir -p "$bound" "$bound_home"
mount --bind "$volume_trash" "$bound" || fail "cannot bind the volume's trash"
mount --bind "$trash" "$bound_home" || fail "cannot bind the home trash"
xdotool key ctrl+l
sleep 0.2
xdotool type --delay 20 "$bound_home/files"
xdotool key Return
expect_folder "$bound_home/files"
wait_for grep -q " 1 $bound_home/files\$" "$listing" || fail "the bound home trash does not list its item"
sleep 0.3
xdotool key ctrl+shift+n
sleep 0.5
[[ $(ls -A "$trash/files") == at-home.txt ]] || fail "New Folder made something in the bound home trash"

xdotool key ctrl+l
sleep 0.2
xdotool type --delay 20 "$bound/files"
xdotool key Return
expect_folder "$bound/files"
wait_for grep -q " 1 $bound/files\$" "$listing" || fail "the bound volume trash does not list w.txt"
sleep 0.3
xdotool key ctrl+shift+n
sleep 0.5
xdotool key Down Delete
sleep 0.5
xdotool key Escape
sleep 0.3
[[ $(ls -A "$volume_trash/files") == w.txt ]] || fail "the bound volume trash changed: New Folder or Delete acted there"
[[ $(ls -A "$volume_trash") == $'files\ninfo' ]] || fail "a trash was made inside the volume's trash"
[[ -e $volume_trash/info/w.txt.trashinfo ]] || fail "w.txt lost its record"
xdotool key Delete
sleep 0.3
xdotool key Return
wait_for test ! -e "$volume_trash/files/w.txt" || fail "w.txt was not deleted for good through the bind mount"
[[ ! -e $volume_trash/info/w.txt.trashinfo ]] || fail "the record of w.txt is left behind"
[[ $(ls -A "$trash/files") == at-home.txt ]] || fail "w.txt went to the home trash"

close_window
echo "volume trash: the Trash place shows and deletes the item of the volume's trash, and the volume's trash opened by its path or bound elsewhere keeps the trash's rules"

#!/usr/bin/env bash
# Another program is told when a command did not run: in a private session bus and under Xvfb,
# `busctl --user` invokes actions that the window refuses (a trash folder's own records sent to
# the trash, a favourite it can't keep, a text file or a broken archive extracted, a restore
# whose place is taken, whose record is gone or whose record sends it into another user's trash,
# nothing to undo, a file opened inside a browsed archive, Extract pressed in a broken one, the
# retry button pressed with no error card, an item of a trashed folder compressed or trashed...).
# Each answer must be "refused" with the reason, never "handled", and nothing on disk may change.
# In the trashed folder the published resources show the refused actions unavailable, with the
# reason, and Copy and Cut available.
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: refusals_over_the_bus.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
skip_without dbus-run-session busctl Xvfb python3
# Everything below runs in a session bus of its own.
in_own_session_bus "$0" "$@"
e2e_begin files-refusals-bus.XXXXXX
fresh_home "$work"
ws=$work/workspace
# The trash lies inside the workspace, so the window can be taken there by opening entries.
export XDG_DATA_HOME=$ws/data
trash=$XDG_DATA_HOME/Trash
mkdir -p "$ws/Ablage " "$trash/files" "$trash/info"
echo "notes" >"$ws/notes.txt"
echo "not gzip at all" >"$ws/broken.tar.gz"
echo "PK not really" >"$ws/broken.zip"
python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("inner.txt", "inside\n")' "$ws/box.zip"
# A trashed item whose place another item took since, and one whose record is gone.
echo "trashed" >"$trash/files/taken.txt"
printf '[Trash Info]\nPath=%s\nDeletionDate=2024-01-02T03:04:05\n' "$ws/taken.txt" \
  >"$trash/info/taken.txt.trashinfo"
echo "the new one" >"$ws/taken.txt"
echo "no record" >"$trash/files/norecord.txt"
# One whose record sends it into another user's trash, where it would have no record.
echo "trashed" >"$trash/files/intotrash.txt"
intotrash=$ws/bob/.local/share/Trash/files/intotrash.txt
printf '[Trash Info]\nPath=%s\nDeletionDate=2024-01-02T03:04:05\n' "$intotrash" \
  >"$trash/info/intotrash.txt.trashinfo"
# A trashed folder: what it holds may be copied or taken out, nothing is made, renamed or
# trashed in it, and the window publishes those actions unavailable, with the reason.
mkdir -p "$trash/files/shelf"
echo "kept" >"$trash/files/shelf/kept.txt"
printf '[Trash Info]\nPath=%s\nDeletionDate=2024-01-02T03:04:05\n' "$ws/shelf" \
  >"$trash/info/shelf.trashinfo"
export MORV_WORKSPACE_ROOTS=$ws

e2e_window_files

start_xvfb "$work" 1280x800x24 || fail "Xvfb reported no display"

MORV_FILES_FOLDER_TRACE=$trace "$binary" "$ws" 2>"$stderr_log" &
app_pid=$!

wait_for has_bus_name || fail "the window took no bus name"
expect_folder "$ws"

# The window's current folder, relative to the workspace ("" for the workspace itself).
here_now=""

# go_to FOLDER: takes the window to the workspace's FOLDER (relative), up to the workspace
# and then down by opening each folder in turn, as a program that sees only the listing can.
go_to() {
  local target=$1 part path=""
  while [[ -n $here_now ]]; do
    expect_reply 'ss "handled" ""' Invoke yss 2 files.folder-command '"up"'
    [[ $here_now == */* ]] && here_now=${here_now%/*} || here_now=""
    expect_folder "$ws${here_now:+/$here_now}"
  done
  [[ -z $target ]] && return 0
  IFS=/ read -ra parts <<<"$target"
  for part in "${parts[@]}"; do
    path=${path:+$path/}$part
    expect_reply 'ss "handled" ""' Invoke yss 2 files.open "\"files.entry:$(local_key "$ws/$path")\""
    expect_folder "$ws/$path"
  done
  here_now=$target
}

# The payload with each @PATH@ replaced by the entry address of the workspace's PATH.
with_addresses() {
  local payload=$1 name
  while [[ $payload =~ @([^@]*)@ ]]; do
    name=${BASH_REMATCH[1]}
    payload=${payload//"@$name@"/"files.entry:$(local_key "$ws/$name")"}
  done
  printf '%s' "$payload"
}

# busctl writes each byte of a text beyond ASCII as an octal escape ("\342\200\234"): the
# answer with those bytes back, to compare with the texts below.
decoded() { printf '%b' "${1//\\/\\0}"; }

snapshot() { (cd "$ws" && find . -printf '%p %s\n' | LC_ALL=C sort); }

# folder | operation type | action id | payload | the answer wanted, with its reason
cases=(
  "data/Trash|1|files.entry-command|[\"trash\",\"@data/Trash/info@\"]|ss \"refused\" \"“$trash/info” is part of a trash folder and cannot be moved to the trash\""
  "Ablage |1|files.folder-command|\"add-favorite\"|ss \"refused\" \"This folder can’t be a favourite: its path holds a line break, spaces at its end or bytes that are not text\""
  "|1|files.entry-command|[\"extract\",\"@notes.txt@\"]|ss \"refused\" \"Select a ZIP, TAR, or TAR.GZ archive to extract\""
  "|1|files.entry-command|[\"extract\",\"@broken.tar.gz@\"]|ss \"refused\" \"Could not extract “broken.tar.gz”: the file is not an archive\""
  "|1|files.folder-command|\"undo-trash\"|ss \"refused\" \"Nothing to undo\""
  "|1|files.entry-command|[\"retry-transfer\",\"@notes.txt@\"]|ss \"refused\" \"No selected item has a transfer to retry\""
  "data/Trash/files|1|files.entry-command|[\"restore\",\"@data/Trash/files/taken.txt@\"]|ss \"refused\" \"“$ws/taken.txt” already exists\""
  "data/Trash/files|1|files.entry-command|[\"restore\",\"@data/Trash/files/norecord.txt@\"]|ss \"refused\" \"The trash record of “norecord.txt” cannot be read\""
  "data/Trash/files|1|files.entry-command|[\"restore\",\"@data/Trash/files/intotrash.txt@\"]|ss \"refused\" \"The trash record points into a trash folder, where the item would be lost: $intotrash\""
  "box.zip|2|files.open|\"@box.zip/inner.txt@\"|ss \"refused\" \"Extract the archive to open this file\""
  "broken.zip|1|morv.ui.control.invoke|\"files.archive.extract\"|ss \"refused\" \"Could not extract “broken.zip”: the file is not an archive\""
  "|1|morv.ui.control.invoke|\"files.retry\"|ss \"refused\" \"the control is disabled\""
  "data/Trash/files/shelf|1|files.entry-command|[\"compress\",\"@data/Trash/files/shelf/kept.txt@\"]|ss \"refused\" \"items can only be moved to the Trash, not copied or created there\""
  "data/Trash/files/shelf|1|files.entry-command|[\"trash\",\"@data/Trash/files/shelf/kept.txt@\"]|ss \"refused\" \"“kept.txt” is already in the trash\""
)

before=$(snapshot)
for row in "${cases[@]}"; do
  IFS='|' read -r folder type id payload want <<<"$row"
  go_to "$folder"
  payload=$(with_addresses "$payload")
  # The first call may come before the window listed the folder (or laid out its toolbar):
  # ask again while the entry or control is not there yet; any other answer is final.
  for _ in $(seq 100); do
    got=$(decoded "$("${bus[@]}" Invoke yss "$type" "$id" "$payload" 2>&1)") || true
    [[ $got == 'ss "refused" "file entry is no longer visible"' || $got == 'ss "unhandled" ""' ]] ||
      break
    sleep 0.05
  done
  [[ $got == "$want" ]] ||
    fail "$id $payload in ${folder:-the workspace} answered: $got (wanted: $want)"
done

# What the window publishes in the trashed folder says the same before anything is invoked:
# the action of each refused command carries why, those that work carry nothing.
go_to data/Trash/files/shelf
published=$("${bus[0]}" --json=short "${bus[@]:1}" ListResources) || fail "ListResources failed in the trashed folder"
kept="files.entry:$(local_key "$trash/files/shelf/kept.txt")"
shelf="files.folder:$(local_key "$trash/files/shelf")"
availability=$(python3 -c '
import json, sys
def walk(node):
    if isinstance(node, list):
        for n in node:
            yield from walk(n)
    elif isinstance(node, dict):
        if "address" in node:
            yield node
        for value in node.values():
            yield from walk(value)
for r in walk(json.loads(json.loads(sys.argv[1])["data"][0])):
    if r["address"] in sys.argv[2:]:
        for a in r.get("actions", []):
            gone = (a.get("contract") or {}).get("unavailable")
            print(r["address"].split(":")[0], a["name"], gone["code"] if gone else "available")
' "$published" "$kept" "$shelf" | LC_ALL=C sort)
for want in "files.entry copy available" "files.entry cut available" \
  "files.entry rename in_trash" "files.entry compress in_trash" "files.entry trash in_trash" \
  "files.folder new-folder in_trash"; do
  grep -qxF "$want" <<<"$availability" ||
    fail "the trashed folder does not publish \"$want\": $availability"
done

[[ $(snapshot) == "$before" ]] || fail "a refused action changed the workspace:
$(diff <(echo "$before") <(snapshot))"

close_window
echo "refusals over the bus: all checks passed"

#!/usr/bin/env bash
# The window's listing stays the folder's truth while the folder changes and the order changes
# with it, with every frame slowed by writing it out as PNG (which widens every window between a
# listing made and one shown): in a private session bus and under Xvfb, six times 100 files are
# made, 100 removed and the order changed over the bus; then every file on disk is found by its
# address, no removed one is, and a file made later shows. Then, in a folder of 20,000 items (in a
# window drawing at its usual pace) where another process keeps making and removing names right
# beside them, files addressed by other programs are trashed and renamed: each call finds its file.
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: listing_follows_changes.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
skip_without busctl dbus-run-session
in_own_session_bus "$0" "$@"
e2e_begin files-e2e-churn.XXXXXX
e2e_track churn_pid
fresh_home "$work"
ws=$work/workspace
mkdir -p "$ws"
for i in $(seq -w 0 299); do
  printf '%*s' $((10#$i % 37)) "" >"$ws/f-$i.txt"
done
export MORV_WORKSPACE_ROOTS=$ws
e2e_window_files

# "KEY NAME" for each name given on standard input: the address key of the file of that name.
keys_of() {
  python3 -c '
import hashlib, os, sys
folder = os.fsencode(sys.argv[1])
for line in sys.stdin.buffer.read().splitlines():
    path = folder + b"/" + line
    tag = b"morv.files.local-resource.v1\\0"
    key = hashlib.sha256(tag + len(path).to_bytes(8, "big") + path).hexdigest()[:32]
    sys.stdout.buffer.write(key.encode() + b" " + line + b"\n")
' "$ws"
}

# resolving [-v]: reads "KEY NAME" lines and prints the names whose address the window resolves
# (with -v: does not resolve), eight calls at a time (each call waits its turn between slow
# frames).
resolving() {
  local want=found
  [[ ${1:-} == -v ]] && want=missing
  # Each line's key and name come after the call's words.
  xargs -P 8 -L 1 bash -c '
    key=${@: -2:1} name=${@: -1}
    if "${@:1:$#-2}" Resource s "files.entry:$key" >/dev/null 2>&1; then got=found; else got=missing; fi
    [[ $got == "$0" ]] && printf "%s\n" "$name"
    true
  ' "$want" "${bus[@]}" 2>/dev/null | sort
}
unresolved() { ls -A "$ws" | keys_of | resolving -v; }
# Whether the last listing the window showed has as many items as the folder.
counts_agree() {
  [[ -s $listings && $(tail -n 1 "$listings" | cut -d' ' -f2) == $(ls -A "$ws" | wc -l) ]]
}
# within SECONDS COMMAND...: true as soon as the command succeeds, tried until SECONDS of wall
# time passed (each call here waits its turn between slow frames).
within() {
  local until=$((SECONDS + $1))
  shift
  while ((SECONDS < until)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

start_xvfb "$work" 1280x800x24 || fail "Xvfb reported no display"
listings=$work/listings.txt
MORV_FILES_FOLDER_TRACE=$trace MORV_FILES_LISTING_TRACE=$listings MORV_UI_FRAME_PNG=$frame \
  "$binary" "$ws" 2>"$stderr_log" &
app_pid=$!
wait_for has_bus_name || fail "the window took no bus name"
expect_folder "$ws"

removed=()
sorts=(sort-size sort-name sort-descending sort-modified sort-type sort-ascending)
for round in 0 1 2 3 4 5; do
  for i in $(seq -w 0 99); do
    : >"$ws/new-$round-$i.txt"
  done
  for i in $(seq -w 0 99); do
    victim=$(printf 'f-%03d.txt' $((round * 50 + 10#$i % 50)))
    if [[ -e $ws/$victim ]]; then
      rm "$ws/$victim"
      removed+=("$victim")
    else
      rm "$ws/new-$round-$i.txt"
      removed+=("new-$round-$i.txt")
    fi
  done
  reply=$("${bus[@]}" Invoke yss 2 files.folder-command "\"${sorts[$round]}\"")
  [[ $reply == 'ss "handled" ""' ]] || fail "${sorts[$round]} answered $reply"
done

within 30 counts_agree || fail "the window shows $(tail -n 1 "$listings" | cut -d' ' -f2) items" \
  "of the folder's $(ls -A "$ws" | wc -l)"
missing=$(unresolved)
[[ -z $missing ]] || fail "names on disk not found by their address: $(echo "$missing" | wc -l)"
still=$(printf '%s\n' "${removed[@]}" | keys_of | resolving)
[[ -z $still ]] || fail "removed names still found by their address: $(echo "$still" | wc -l)"
: >"$ws/made-later.txt"
later=$(printf '%s\n' made-later.txt | keys_of | cut -d' ' -f1)
within 10 "${bus[@]}" Resource s "files.entry:$later" >/dev/null ||
  fail "a file made after the order changes is never shown"

# A folder of 20,000 items, with 40 targets among them and names coming and going beside them,
# shown by a window drawing at its usual pace.
close_window
python3 -c '
import os, sys
for i in range(20000):
    open(os.path.join(sys.argv[1], "bulk-%05d" % i), "w").close()
for i in range(40):
    open(os.path.join(sys.argv[1], "target-%02d" % i), "w").close()
' "$ws"
targets=$(seq -f 'target-%02g' 0 39 | keys_of)
MORV_FILES_FOLDER_TRACE=$trace "$binary" "$ws" 2>"$stderr_log" &
app_pid=$!
wait_for has_bus_name || fail "the second window took no bus name"
within 60 "${bus[@]}" Resource s "files.entry:$(echo "$targets" | tail -n 1 | cut -d' ' -f1)" \
  >/dev/null || fail "the 20,000 items were never listed"
(
  while true; do
    for i in $(seq -w 0 39); do
      : >"$ws/target-$i-beside"
    done
    for i in $(seq -w 0 39); do
      rm -f "$ws/target-$i-beside"
    done
  done
) &
churn_pid=$!

n=0
while read -r key name; do
  if ((n % 2 == 0)); then
    reply=$("${bus[@]}" InvokeAction 'ssa{sv}' "files.entry:$key" trash 0)
  else
    reply=$("${bus[@]}" InvokeAction 'ssa{sv}' "files.entry:$key" rename 1 value s "$name-renamed")
  fi
  [[ $reply == 'ss "handled" ""' ]] || fail "$name, which exists, answered: $reply"
  n=$((n + 1))
done <<<"$targets"
kill "$churn_pid"
wait "$churn_pid" 2>/dev/null || true
churn_pid=""

[[ $(ls "$ws" | grep -c '^target-..-renamed$') == 20 ]] || fail "not every target was renamed"
[[ $(ls "$XDG_DATA_HOME/Trash/files" | grep -c '^target-') == 20 ]] ||
  fail "not every target went to the trash"

close_window
echo "listing follows changes: every file found by its address"

#!/usr/bin/env bash
# The window's published actions from another process: in a private session bus
# (dbus-run-session) and under Xvfb, `busctl --user` copies a file, opens a folder and pastes
# there through the window, and the file appears on disk. Also checks the listing of resources,
# the lookup of listed files by address, an unhandled invocation, a refusal, a long-running start
# that completes at once, and an open that no application takes, answered as handed over when
# invoked and refused when started and polled (the desktop's opener is a stand-in that says so
# the way xdg-open does). Then the services the window builds itself: a collaborative record of
# the workspace's index, found by Search although its file is not listed, is resolved and
# revealed (the window lists its folder), and a configured WebDAV account's details and sign-in
# panels open (no server is needed for those).
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: published_actions.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
# Everything below runs in a session bus of its own.
in_own_session_bus "$0" "$@"
e2e_begin files-bus-e2e.XXXXXX
fresh_home "$work"
ws=$work/workspace
mkdir -p "$ws/target"
echo "quarterly numbers" >"$ws/report.txt"
echo "no one reads this" >"$ws/blob.qqzz"
# xdg-open ends with status 3 when no application is set up for a file.
mkdir -p "$work/bin"
printf '#!/bin/sh\necho "xdg-open: no method available for opening $1" >&2\nexit 3\n' \
  >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export MORV_WORKSPACE_ROOTS=$ws

# A record three folders down, carrying its id, and the root's index naming it.
deep=$ws/projects/2024/finance
mkdir -p "$deep"
echo figures >"$deep/Quarterly report.txt"
record=0b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c
revision=$(printf 'a%.0s' $(seq 64))
cursor=c0000000-0000-4000-8000-000000000000
setfattr -n user.morv.record-id -v "0x${record//-/}" "$deep/Quarterly report.txt"
setfattr -n user.morv.record-index.v3 -v \
  "{\"schema_version\":3,\"revision\":\"$revision\",\"initial_cursor\":\"$cursor\",\"page_entries\":32}" \
  "$ws"
setfattr -n "user.morv.record-index.v3.$revision.$cursor" -v \
  "{\"schema_version\":3,\"revision\":\"$revision\",\"records\":[{\"record_id\":\"$record\",\"path\":\"/projects/2024/finance/Quarterly report.txt\",\"is_dir\":false}]}" \
  "$ws"

# A WebDAV account in the accounts file.
mkdir -p "$XDG_CONFIG_HOME/morv"
cat >"$XDG_CONFIG_HOME/morv/accounts.json" <<'JSON'
{"accounts": [{"id": "home-dav", "kind": "webdav", "display_name": "Home server",
               "settings": {"server_url": "https://dav.example/files/", "username": "alice"}}]}
JSON

e2e_window_files

start_xvfb "$work" 1280x800x24 || fail "Xvfb reported no display"

listings=$work/listings.txt
PATH=$work/bin:$PATH MORV_FILES_FOLDER_TRACE=$trace MORV_FILES_LISTING_TRACE=$listings \
  "$binary" "$ws" 2>"$stderr_log" &
app_pid=$!

wait_for has_bus_name || fail "the window took no bus name"

report="files.entry:$(local_key "$ws/report.txt")"
target="files.entry:$(local_key "$ws/target")"

# The resource tree names the current folder.
listing=$("${bus[@]}" ListResources) || fail "ListResources failed"
[[ $listing == *"files.folder:$(local_key "$ws")"* ]] || fail "no folder resource: $listing"

# Two listed files of one kind, looked up by address: each resource has its own address, title
# and default new name, and the same actions as the other.
quoted='say "hi" \ there.txt'
lookup() {
  busctl --user --json=short call io.morv.FileExplorer /io/morv/FileExplorer \
    io.morv.FileExplorer.Actions Resource s "files.entry:$(local_key "$ws/$1")"
}
echo hi >"$ws/$quoted"
expect_folder "$ws"
for _ in $(seq 100); do lookup "$quoted" >/dev/null 2>&1 && break; sleep 0.05; done
python3 - "$(lookup report.txt)" "$(lookup "$quoted")" "$(local_key "$ws/report.txt")" \
  "$(local_key "$ws/$quoted")" "$quoted" <<'PY' || fail "the looked-up entries' resources differ"
import json, sys
first, second = (json.loads(json.loads(a)["data"][0])[0] for a in sys.argv[1:3])
for r, key, name in ((first, sys.argv[3], "report.txt"), (second, sys.argv[4], sys.argv[5])):
    assert r["address"] == "files.entry:" + key, r["address"]
    assert r["title"] == name, r["title"]
    rename = next(a for a in r["actions"] if a["name"] == "rename")
    assert rename["input"]["properties"]["value"]["default"] == name
def shape(r):
    return [{k: v for k, v in a.items() if k != "input"} for a in r["actions"]]
assert shape(first) == shape(second)
PY

# A refresh is answered, and the folder is listed again before the next call is answered.
listed_here() { grep -c " $ws\$" "$listings" || true; }
before=$(listed_here)
expect_reply 'ss "handled" ""' Invoke yss 1 files.refresh '""'
"${bus[@]}" ListResources >/dev/null || fail "ListResources failed after a refresh"
(($(listed_here) > before)) || fail "the refresh listed nothing: $(cat "$listings")"

expect_reply 'ss "handled" ""' Invoke yss 1 files.entry-command "[\"copy\",\"$report\"]"
expect_reply 'ss "unhandled" ""' Invoke yss 1 files.open "\"$target\""
expect_reply 'ss "handled" ""' Invoke yss 2 files.open "\"$target\""
expect_reply 'ss "handled" ""' Invoke yss 1 files.paste '""'
[[ $(cat "$ws/target/report.txt" 2>/dev/null) == "quarterly numbers" ]] ||
  fail "the pasted file is missing: $(ls -la "$ws/target")"

# A second paste makes a numbered copy; a rename onto a taken name is refused.
expect_reply 'ss "handled" ""' Invoke yss 1 files.paste '""'
[[ -f "$ws/target/report 2.txt" ]] || fail "no numbered copy: $(ls "$ws/target")"
copy="files.entry:$(local_key "$ws/target/report 2.txt")"
reply=$("${bus[@]}" Invoke yss 1 files.rename "[\"$copy\",\"report.txt\"]")
[[ $reply == 'ss "refused" '* ]] || fail "rename onto a taken name: $reply"

# A start of a quick action completes at once.
expect_reply 'ss "completed" ""' Start ayyss 16 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 1 \
  files.refresh '""'

# An open that no application takes: invoked, it is answered once the file was handed to the
# opener; started, it finishes when the opener ended, refused with what the window says.
blob="files.entry:$(local_key "$ws/blob.qqzz")"
expect_reply 'ss "handled" ""' Invoke yss 2 files.folder-command '"up"'
expect_folder "$ws"
expect_reply 'ss "handled" ""' Invoke yss 2 files.open "\"$blob\""
open_id=(16 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9 9)
expect_reply 'ss "started" ""' Start ayyss "${open_id[@]}" 2 files.open "\"$blob\""
# busctl writes the curly quotes as octal escapes.
refusal='No application is set up to open \342\200\234blob.qqzz\342\200\235'
expect_reply "bbs true false \"$refusal\"" Poll ay "${open_id[@]}"

# The record: Search finds it, its address resolves although its file is not listed, and its
# "reveal" action opens its folder with it selected.
record_address="files.record:$record"
hits=$("${bus[@]}" Search s quarterly) || fail "Search failed"
[[ $hits == *"$record_address"* ]] || fail "Search did not find the record: $hits"
found=$("${bus[@]}" Resource s "$record_address") || fail "the record's address resolves to nothing"
[[ $found == *'files.record'* && $found == *'reveal'* ]] || fail "the record's resource: $found"
expect_reply 'ss "handled" ""' InvokeAction 'ssa{sv}' "$record_address" reveal 0
expect_folder "$deep"
# The same through its action id, from another folder.
expect_reply 'ss "handled" ""' Invoke yss 2 files.folder-command '"up"'
expect_folder "$(dirname "$deep")"
expect_reply 'ss "handled" ""' Invoke yss 2 files.reveal-record "\"$record\""
expect_folder "$deep"

# The account: its resource's "open-remote-account" action, its details and the sign-in hint.
account="files.remote-account:$(printf '%s' home-dav | od -An -tx1 | tr -d ' \n')"
expect_reply 'ss "handled" ""' InvokeAction 'ssa{sv}' "$account" open-remote-account 0
expect_reply 'ss "handled" ""' Invoke yss 2 files.remote-account '["details","home-dav"]'
expect_reply 'ss "handled" ""' Invoke yss 2 files.remote-account '["reauthenticate","home-dav"]'
reply=$("${bus[@]}" Invoke yss 2 files.remote-account '["details","nobody"]')
[[ $reply == 'ss "refused" "remote account is no longer available"' ]] ||
  fail "an unknown account: $reply"

close_window
echo "published actions: all checks passed"

#!/usr/bin/env bash
# The window's published actions from another process: in a private session bus
# (dbus-run-session) and under Xvfb, `busctl --user` copies a file, opens a folder and pastes
# there through the window, and the file appears on disk. Also checks the listing of resources,
# an unhandled invocation, a refusal, and a long-running start that completes at once.
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: published_actions.sh BUILT_BINARY}
# Everything below runs in a session bus of its own, gone when the script ends.
if [[ -z ${FE_E2E_IN_BUS:-} ]]; then
  FE_E2E_IN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

work=$(mktemp -d -t files-bus-e2e.XXXXXX)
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
mkdir -p "$ws/target"
echo "quarterly numbers" >"$ws/report.txt"
export MORV_WORKSPACE_ROOTS=$ws
export LANG=C.UTF-8 LANGUAGE=en-US LC_ALL=C.UTF-8

stderr_log=$work/app.err
fail() {
  echo "FAIL: $*" >&2
  echo "--- stderr:" >&2
  cat "$stderr_log" >&2 2>/dev/null || true
  exit 1
}

# The resource key of a path: the first 16 bytes of SHA-256 over the tag (ending in a
# backslash and a zero), the path's length as 8 big-endian bytes and the path, in hexadecimal.
local_key() {
  local path=$1 len
  len=$(printf '%s' "$path" | LC_ALL=C wc -c)
  {
    printf '%s' 'morv.files.local-resource.v1\0'
    local shift byte
    for shift in 56 48 40 32 24 16 8 0; do
      byte=$(((len >> shift) & 255))
      printf "\\$(printf '%03o' "$byte")"
    done
    printf '%s' "$path"
  } | sha256sum | cut -c1-32
}

source "$(dirname "$0")/lib/xvfb.sh"
start_xvfb "$work" 1280x800x24 || fail "Xvfb reported no display"

"$binary" "$ws" 2>"$stderr_log" &
app_pid=$!

bus=(busctl --user call io.morv.FileExplorer /io/morv/FileExplorer io.morv.FileExplorer.Actions)
for _ in $(seq 200); do
  busctl --user status io.morv.FileExplorer >/dev/null 2>&1 && break
  sleep 0.05
done
busctl --user status io.morv.FileExplorer >/dev/null 2>&1 || fail "the window took no bus name"

# Calls until the window has listed the workspace (the first call may come before it).
expect_reply() {
  local want=$1
  shift
  local got=""
  for _ in $(seq 100); do
    got=$("${bus[@]}" "$@" 2>&1) || true
    [[ $got == "$want" ]] && return 0
    sleep 0.05
  done
  fail "$* answered: $got (wanted: $want)"
}

report="files.entry:$(local_key "$ws/report.txt")"
target="files.entry:$(local_key "$ws/target")"

# The resource tree names the current folder.
listing=$("${bus[@]}" ListResources) || fail "ListResources failed"
[[ $listing == *"files.folder:$(local_key "$ws")"* ]] || fail "no folder resource: $listing"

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

kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
[[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
echo "published actions: all checks passed"

#!/usr/bin/env bash
# Invoking an action of the running window over the session bus: 1,000 calls of
# "files.refresh" against 1,000 calls of org.freedesktop.DBus.Peer.Ping on the same
# connection. The window runs under Xvfb in a session bus of its own, over a small folder.
set -euo pipefail
if [[ -z ${FE_BENCH_IN_BUS:-} ]]; then
  FE_BENCH_IN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
build=${FE_BUILD_DIR:?}
work=$(mktemp -d -t fe-bench-bus.XXXXXX)
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/runtime MORV_WORKSPACE_ROOTS=$work/none
mkdir -p "$HOME" && mkdir -m 0700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/folder"
for i in $(seq 20); do echo "$i" >"$work/folder/file-$i.txt"; done

source "$here/../tests/e2e/lib/xvfb.sh"
start_xvfb "$work" 1280x800x24 >/dev/null
"$build/apps/file-explorer/file-explorer" "$work/folder" >/dev/null 2>"$work/app.err" &
app_pid=$!
for _ in $(seq 200); do
  busctl --user status io.morv.FileExplorer >/dev/null 2>&1 && break
  sleep 0.05
done

read -r ours peer < <("$build/bench/bus_invoke_bench" 1000)
report bus-invoke "$ours" "$peer"

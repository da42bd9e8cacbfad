#!/usr/bin/env bash
# Invoking an action of the running window over the session bus: 1,000 calls of
# "files.refresh" against 1,000 calls of org.freedesktop.DBus.Peer.Ping on the same
# connection. The window runs under Xvfb in a session bus of its own, over a small folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/bus_window.sh"
in_own_session_bus "$0" "$@"
build=${FE_BUILD_DIR:?}
e2e_begin fe-bench-bus.XXXXXX
mkdir -p "$work/folder"
for i in $(seq 20); do echo "$i" >"$work/folder/file-$i.txt"; done

start_bus_window "$work/folder"

read -r ours peer < <("$build/bench/bus_invoke_bench" 1000)
report bus-invoke "$ours" "$peer"

#!/usr/bin/env bash
# Invoking an action of the running window over the session bus: 1,000 calls of
# "files.refresh" against 1,000 calls of org.freedesktop.DBus.Peer.Ping on the same
# connection. The window runs under Xvfb in a session bus of its own, over a small folder.
set -euo pipefail
if [[ -z ${FE_BENCH_IN_BUS:-} ]]; then
  FE_BENCH_IN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh"
build=${FE_BUILD_DIR:?}
source "$here/../tests/e2e/lib/e2e.sh"
source "$here/lib/bus_window.sh"
e2e_begin fe-bench-bus.XXXXXX
mkdir -p "$work/folder"
for i in $(seq 20); do echo "$i" >"$work/folder/file-$i.txt"; done

start_bus_window "$work/folder"

read -r ours peer < <("$build/bench/bus_invoke_bench" 1000)
report bus-invoke "$ours" "$peer"

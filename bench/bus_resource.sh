#!/usr/bin/env bash
# Looking up one listed entry of the running window over the session bus: 1,000 calls of
# `Resource` with the address of the last entry of a folder of 100,000 files, against 1,000
# calls of org.freedesktop.DBus.Peer.Ping on the same connection. The window runs under Xvfb in
# a session bus of its own, opened on that folder.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/bus_window.sh"
in_own_session_bus "$0" "$@"
build=${FE_BUILD_DIR:?}
e2e_begin fe-bench-bus-resource.XXXXXX
mkdir -p "$work/big"
"$build/bench/listing_bench" prepare "$work/big" 100000

start_bus_window "$work/big"
# The folder is listed: its 100,000 entries are in the window.
listed() { awk '$2 == 100000 { found = 1 } END { exit !found }' "$work/listings" 2>/dev/null; }
wait_for --seconds 180 listed || {
  echo "bus-resource-100k: the folder was never listed" >&2
  exit 1
}

# Sorted by name, file-99999.txt is the last entry.
read -r ours peer < <("$build/bench/bus_invoke_bench" 1000 resource "$work/big/file-99999.txt")
report bus-resource-100k "$ours" "$peer"

#!/usr/bin/env bash
# The window under a flood of calls over the session bus: two clients each send 10,000
# pipelined calls at once (mostly Invoke "files.refresh", with ListResources, Resource and the
# hidden-files toggle mixed in) and a third sends 5,000 and leaves the bus. While they run, a
# new file appears in the window's folder of 200 files every 20 ms, so every turn of the window
# that lists the folder again draws a new picture, and the frame trace sees it.
#   bus-flood-longest-turn  the longest turn of the window's thread that ran during the flood
#                           (from the frame trace), against a budget of 0.25 s.
# The run fails when the window drew no frame during the flood, or when the last file created
# during it is not listed after it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/bus_window.sh"
in_own_session_bus "$0" "$@"
build=${FE_BUILD_DIR:?}
calls=${FE_BUS_FLOOD_CALLS:-10000}
fail() {
  echo "bus-flood: $*" >&2
  exit 1
}
e2e_begin fe-bench-bus-flood.XXXXXX
mkdir -p "$work/folder"
for i in $(seq 200); do echo "$i" >"$work/folder/file-$i.txt"; done

start_bus_window "$work/folder"
listed() { awk -v n="$1" '$2 == n { found = 1 } END { exit !found }' "$work/listings" 2>/dev/null; }
wait_for --seconds 60 listed 200 || fail "the folder was never listed"

now() { date +%s.%N; }
e2e_track flood_pid
flood_start=$(now)
"$build/bench/bus_flood_bench" "$work/folder" "$calls" >"$work/flood" &
flood_pid=$!
made=0
while kill -0 "$flood_pid" 2>/dev/null; do
  made=$((made + 1))
  echo new >"$work/folder/made-during-the-flood-$made.txt"
  sleep 0.02
done
wait "$flood_pid" || fail "the flood's clients failed: $(cat "$work/flood")"
flood_pid=""
flood_end=$(now)

# The last new file is listed: the window knows it as one of the folder's entries.
last="files.entry:$(local_key "$work/folder/made-during-the-flood-$made.txt")"
listed_last() { "${bus[@]}" Resource s "$last" >/dev/null 2>&1; }
wait_for --seconds 30 listed_last || fail "the last file created during the flood was never listed"

# Turns that ran during the flood: shown after it began, begun before it ended.
during() {
  awk -v s="$flood_start" -v e="$flood_end" '$1 >= s && $1 - $2 <= e' "$work/frames"
}
frames=$(during | wc -l)
((frames > 0)) || fail "the window drew no frame during the flood"
longest=$(during | awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { printf "%.4f", m }')
gap=$(during | awk 'NR > 1 && $1 - p > g { g = $1 - p } { p = $1 } END { printf "%.4f", g }')
flood_s=$(echo "$flood_end - $flood_start" | bc -l)
{
  printf 'bus-flood: %d frames in %.2f s, longest gap between frames %s s, %d files made\n' \
    "$frames" "$flood_s" "$gap" "$made"
  echo "bus-flood: clients (answered handled limits-exceeded other seconds):"
  sed 's/^/  /' "$work/flood"
} >&2
report bus-flood-longest-turn "$longest" 0.25

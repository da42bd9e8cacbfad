#!/usr/bin/env bash
# The window under churning callers over the session bus: for 15 s, eight connections at a time
# each pipeline 300 calls and close at once (bus_churn_bench.cpp), while an established caller
# calls every 50 ms and a newcomer connects every 200 ms for one call. The window shows a folder
# of 200 files. Reports
#   bus-churn-slowest-answer  the slowest answer either timed caller had, against 2 s;
#   bus-churn-memory          how far the window's resident memory rose above what it was
#                             before the churn (MB), against 64 MB.
# and on stderr the slowest round trip to the bus daemon itself meanwhile, the memory 20 s after
# the churn and the processor time the window took then. The run fails when a timed caller was
# refused or had no answer.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/bus_window.sh"
in_own_session_bus "$0" "$@"
build=${FE_BUILD_DIR:?}
seconds=${FE_BUS_CHURN_SECONDS:-15}
fail() {
  echo "bus-churn: $*" >&2
  exit 1
}
e2e_begin fe-bench-bus-churn.XXXXXX
mkdir -p "$work/folder"
for i in $(seq 200); do echo "$i" >"$work/folder/file-$i.txt"; done

start_bus_window "$work/folder"
listed() { awk -v n="$1" '$2 == n { found = 1 } END { exit !found }' "$work/listings" 2>/dev/null; }
wait_for --seconds 60 listed 200 || fail "the folder was never listed"
sleep 2

rss_kb() { awk '/^VmRSS:/ { print $2 }' /proc/"$app_pid"/status; }
cpu_ns() { cat /proc/"$app_pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
mb() { echo "scale=1; $1 / 1024" | bc -l; }

before_kb=$(rss_kb)
e2e_track churn_pid
"$build/bench/bus_churn_bench" "$work/folder" "$seconds" >"$work/churn" 2>"$work/churn.err" &
churn_pid=$!
peak_kb=$before_kb
while kill -0 "$churn_pid" 2>/dev/null; do
  now_kb=$(rss_kb)
  ((now_kb > peak_kb)) && peak_kb=$now_kb
  sleep 0.1
done
wait "$churn_pid" || fail "the churn's clients failed: $(cat "$work/churn.err")"
churn_pid=""
ended_kb=$(rss_kb)
cpu_ended=$(cpu_ns)
sleep 20
after_kb=$(rss_kb)
cpu_after=$(cpu_ns)

read -r _ connections calls < <(grep '^churn ' "$work/churn")
read -r _ steady_calls steady_failed steady_slowest < <(grep '^established ' "$work/churn")
read -r _ new_calls new_failed new_slowest < <(grep '^newcomers ' "$work/churn")
read -r _ _ _ daemon_slowest < <(grep '^daemon ' "$work/churn")
{
  printf 'bus-churn: %s connections sent %s calls in %s s\n' "$connections" "$calls" "$seconds"
  printf 'bus-churn: established caller %s calls, %s refused or failed, slowest %s s\n' \
    "$steady_calls" "$steady_failed" "$steady_slowest"
  printf 'bus-churn: newcomers %s calls, %s refused or failed, slowest %s s\n' \
    "$new_calls" "$new_failed" "$new_slowest"
  printf 'bus-churn: the bus daemon answered its own calls in %s s at the slowest\n' \
    "$daemon_slowest"
  printf 'bus-churn: resident memory %s MB before, %s MB at most, %s MB at the end, %s MB 20 s later\n' \
    "$(mb "$before_kb")" "$(mb "$peak_kb")" "$(mb "$ended_kb")" "$(mb "$after_kb")"
  printf 'bus-churn: processor time of the window in the 20 s after: %.3f s\n' \
    "$(echo "($cpu_after - $cpu_ended) / 1000000000" | bc -l)"
  sed 's/^/  /' "$work/churn.err"
} >&2
slowest=$(printf '%s\n%s\n' "$steady_slowest" "$new_slowest" | sort -g | tail -n 1)
report bus-churn-slowest-answer "$slowest" 2
report bus-churn-memory "$(mb $((peak_kb - before_kb)))" 64
((steady_failed == 0 && new_failed == 0)) || fail "a timed caller was refused or had no answer"

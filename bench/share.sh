#!/usr/bin/env bash
# Share-service round trips: 2,000 revoke exchanges with our client against the same request
# and reply written and read by a plain blocking C client, both against one local stand-in
# service that answers a fixed number of connections and then exits.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh"
bin=${FE_BUILD_DIR:?}/bench/share_bench
work=$(mktemp -d -t fe-bench-share.XXXXXX)
chmod 700 "$work"
server=""
cleanup() {
  if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

count=2000
runs=5
socket="$work/share.sock"
"$bin" serve "$socket" $((2 * runs * count + 2)) &
server=$!
for _ in $(seq 100); do [[ -S $socket ]] && break; sleep 0.05; done

# Both clients must succeed before their times mean anything.
"$bin" ours "$socket" 1
"$bin" plain "$socket" 1
ours=$(best_of $runs "$bin" ours "$socket" $count)
peer=$(best_of $runs "$bin" plain "$socket" $count)
report share-roundtrip "$ours" "$peer"

# Sourced by the end-to-end tests. wait_for [--seconds N] COMMAND...: true as soon as the
# command succeeds, polled every 0.05 s for N seconds (10 by default); false when it never did.
wait_for() {
  local seconds=10
  if [[ $1 == --seconds ]]; then
    seconds=$2
    shift 2
  fi
  local i
  for ((i = 0; i < seconds * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# Shared by the bench/*.sh scripts: timing of a command as the best of several runs, and the
# one-line report format.

# best_of N command...: prints the fastest wall time in seconds of N runs.
best_of() { best_of_prepared "$1" true "${@:2}"; }

# best_of_prepared N PREPARE command...: as best_of, with PREPARE run untimed before each run
# (emptying an output folder, syncing).
best_of_prepared() {
  local n=$1 prepare=$2
  shift 2
  local best=""
  for ((i = 0; i < n; i++)); do
    "$prepare"
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [[ -z $best ]] || (($(echo "$t < $best" | bc -l))); then best=$t; fi
  done
  printf '%.4f' "$best"
}

# wanted NAME: whether the benchmark is to run. FE_BENCH_ONLY, a regular expression, limits a
# run to the benchmarks whose names it matches (all run without it).
wanted() { [[ -z ${FE_BENCH_ONLY:-} || $1 =~ $FE_BENCH_ONLY ]]; }

# report NAME OURS PEER
report() {
  local ratio
  ratio=$(echo "scale=3; $2 / $3" | bc -l)
  printf 'bench %s ours=%s peer=%s ratio=%.3f\n' "$1" "$2" "$3" "$ratio"
}

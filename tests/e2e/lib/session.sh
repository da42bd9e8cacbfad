# Sourced by the end-to-end tests: the scratch folder of one run and the processes it starts.
# e2e_begin TEMPLATE makes $work (mktemp -d -t TEMPLATE) and, on exit, ends every process still
# running whose pid a tracked variable holds (app_pid and xvfb_pid; more with e2e_track), then
# removes $work. e2e_stop_on_exit does the same for a $work the caller owns, which stays.
e2e_begin() {
  work=$(mktemp -d -t "$1")
  e2e_remove_work=yes
  e2e_stop_on_exit
}

e2e_stop_on_exit() {
  app_pid=""
  xvfb_pid=""
  e2e_pids=(app_pid)
  trap e2e_end EXIT
}

# e2e_track NAME...: variables that will hold the pids of more helper processes.
e2e_track() {
  local name
  for name in "$@"; do
    printf -v "$name" '%s' ""
    e2e_pids+=("$name")
  done
}

e2e_end() {
  local name
  # The display goes last, after everything that may draw on it.
  for name in "${e2e_pids[@]}" xvfb_pid; do
    [[ -n ${!name:-} ]] && kill "${!name}" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  [[ ${e2e_remove_work:-} == yes && -n ${work:-} ]] && rm -rf "$work"
  return 0
}

# Sourced by the end-to-end tests. start_xvfb WORK GEOMETRY starts Xvfb, lets it pick a free
# display itself (-displayfd, so tests running side by side never share one), exports DISPLAY
# and sets xvfb_pid for the caller's cleanup. Returns 1 when Xvfb reports no display.
start_xvfb() {
  local work=$1 geometry=$2
  exec 3>"$work/display.txt"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  local display=""
  for _ in $(seq 200); do
    if [[ -s $work/display.txt ]]; then
      display=":$(head -n 1 "$work/display.txt")"
      break
    fi
    sleep 0.05
  done
  [[ -n $display ]] || return 1
  export DISPLAY=$display
}

# Sourced by the end-to-end tests that drive a real window. They name its files with
# e2e_window_files, start it with those (MORV_UI_FRAME_PNG=$frame, MORV_FILES_FOLDER_TRACE=$trace,
# standard error to $stderr_log), and these functions call `fail MESSAGE` when a wait runs out.
# e2e_window_files defines a `fail` that prints what the window left (e2e_window_logs); a test
# that has more to show defines its own after it.
e2e_window_lib=$(dirname "${BASH_SOURCE[0]}")
source "$e2e_window_lib/wait.sh"

# Sets frame, trace and stderr_log to files in $work, and defines the default `fail`.
e2e_window_files() {
  frame=$work/frame.png
  trace=$work/trace.txt
  stderr_log=$work/app.err
  fail() {
    echo "FAIL: $*" >&2
    e2e_window_logs
    exit 1
  }
}

e2e_window_logs() {
  if [[ -s $trace ]]; then
    echo "--- folder trace:" >&2
    cat "$trace" >&2
  fi
  echo "--- stderr:" >&2
  cat "$stderr_log" >&2 2>/dev/null || true
}

# await_window [CLASS]: waits for the first drawn frame, then for the window with the class
# (io.morv.file-explorer by default) and sets win. The window library may replace its first
# window while it sets up drawing, so a window found early can vanish: it searches until one
# holds still with the class.
await_window() {
  local class=${1:-io.morv.file-explorer} candidate _
  wait_for --seconds 30 test -s "$frame" || fail "no frame written"
  win=""
  for _ in $(seq 100); do
    for candidate in $(xdotool search --class "$class" 2>/dev/null); do
      if xprop -id "$candidate" WM_CLASS 2>/dev/null | grep -qF "\"$class\""; then
        win=$candidate
      fi
    done
    [[ -n $win ]] && return 0
    sleep 0.1
  done
  fail "no window with the class $class"
}

# The last folder the window listed is $1.
last_listed_is() {
  [[ -s $trace && $(tail -n 1 "$trace") == "$1" ]]
}

# expect_folder FOLDER: waits until the last folder the window listed is FOLDER.
expect_folder() {
  wait_for --seconds 20 last_listed_is "$1" || fail "the window never listed $1"
}

# keep_frame_in DIR NAME: copies the last frame to DIR/NAME.png when DIR is set.
keep_frame_in() {
  if [[ -n $1 ]]; then
    mkdir -p "$1"
    cp "$frame" "$1/$2.png"
  fi
}

# probe: the colour of the last frame at (probe_x, probe_y), "R G B", or "unreadable".
probe() {
  python3 "$e2e_window_lib/png_pixel.py" "$frame" "$probe_x" "$probe_y" 2>/dev/null ||
    echo "unreadable"
}

# expect_probe = COLOUR MESSAGE, expect_probe != COLOUR MESSAGE: waits up to 5 s until the probe
# shows the colour (=) or a readable other one (!=); otherwise keeps the frame as "failed" (the
# test's keep_frame) and fails with MESSAGE beside the probe and the list's $background.
expect_probe() {
  for _ in $(seq 100); do
    local now
    now=$(probe)
    if [[ $1 == "=" && $now == "$2" ]] || [[ $1 == "!=" && $now != "$2" && $now != unreadable ]]; then
      return 0
    fi
    sleep 0.05
  done
  keep_frame failed
  fail "$3 (probe $(probe), list background $background)"
}

# close_window: SIGTERM closes the window like its close button; it must end with status 0.
close_window() {
  local status=0
  kill -TERM "$app_pid"
  wait "$app_pid" || status=$?
  app_pid=""
  [[ $status -eq 0 ]] || fail "exit status $status after SIGTERM"
}

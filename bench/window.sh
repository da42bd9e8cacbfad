#!/usr/bin/env bash
# The real window on large folders under Xvfb, each figure beside what a user compares it with:
#   open-100k-window    start on a folder of 100,000 empty files until the window has settled
#                       (the listing shown and no further frame for 1 s), against `ls -l`;
#   memory-100k         the window's peak resident memory (VmHWM) with that folder open,
#                       against the peak of `ls -l` on it (both in MB);
#   idle-cpu-100k       CPU seconds the open window uses over 30 s at idle, against a budget of
#                       0.3 s (1 %);
#   change-visible-10k  from creating a file in an open folder of 10,000 files to the first
#                       frame after the listing that holds it (median of 3), against 0.1 s;
#   change-visible-100k the same in the folder of 100,000 files;
#   new-file-cpu-100k   CPU seconds the open window spends per file made in the folder of 100,000
#                       files (20 made one at a time, each listed and drawn before the next, the
#                       pointer away from the window; median of 5 windows), against 14.8 ms;
#   wheel-step-cpu-list CPU seconds the open window spends per wheel step down the list of the
#                       100,000 files (100 steps, each drawn before the next, the pointer over
#                       the list; median of 5 windows), against 2.0 ms;
#   wheel-step-cpu-grid the same in the grid, against 2.3 ms;
#   scroll-relisting-100k  the longest frame (UI thread busy from the turn's start to the frame
#                       shown) while the wheel scrolls through the 100,000 files and files in
#                       the folder are touched (the folder re-listed whole, or its named items
#                       read again), against 16 ms;
#   complete-300k       the longest frame (as above) while 20 keys are typed into the path bar's
#                       field over a folder of 300,000 files (each key completes the name typed
#                       there), against 16 ms;
#   complete-300k-first-key  how long the first of those keys (the "/" after the folder shown,
#                       which completes all its names) waits for its suggestions, from the key to
#                       their hand-over to the field, against a budget of 50 ms;
#   growing-file-10k    CPU (fraction of a core) of the open window over 10 s while a file in the
#                       folder of 10,000 files grows by a line 100 times a second (a log, a
#                       download), against a budget of 1 %; the file's last size must be read
#                       after its last write (a listing shown after it);
#   growing-file-100k   the same in the folder of 100,000 files.
# Frames, listings and completions are read from the window's own traces (MORV_UI_FRAME_TRACE,
# MORV_FILES_LISTING_TRACE, MORV_FILES_COMPLETION_TRACE); CPU and memory from /proc of the
# window's process.
# FE_BENCH_ONLY (see lib/common.sh) runs only some of them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/common.sh"
source "$here/../tests/e2e/lib/xvfb.sh"
bin=${FE_BUILD_DIR:?}/apps/file-explorer/file-explorer
lister=${FE_BUILD_DIR:?}/bench/listing_bench
source "$here/../tests/e2e/lib/session.sh"
source "$here/../tests/e2e/lib/home.sh"
e2e_begin fe-bench-window.XXXXXX
fresh_home "$work"
export MORV_WORKSPACE_ROOTS=
mkdir "$work/big" "$work/mid"
"$lister" prepare "$work/big" 100000
"$lister" prepare "$work/mid" 10000

start_xvfb "$work" 1600x1000x24 || {
  echo "window benchmarks: Xvfb reported no display" >&2
  exit 1
}
# The pointer rests outside the window (which opens centred), so no hover changes a frame.
xdotool mousemove 0 0 >/dev/null 2>&1 || true

now() { date +%s.%N; }
later() { (($(echo "$1 > $2" | bc -l))); }

# window_under_pointer WHAT: waits for the window's X id and rests the pointer over it; sets win.
window_under_pointer() {
  win=""
  for _ in $(seq 100); do
    win=$(xdotool search --pid "$app_pid" 2>/dev/null | tail -n 1 || true)
    [[ -n $win ]] && break
    sleep 0.1
  done
  [[ -n $win ]] || {
    echo "window benchmarks: no window to $1" >&2
    exit 1
  }
  xdotool mousemove --window "$win" 900 500 >/dev/null 2>&1
}

# frames_since N: the frame trace's lines after the first N.
frames_since() { tail -n +"$(($1 + 1))" "$work/frames"; }
# longest_frame_since N: the longest of those frames, in seconds.
longest_frame_since() {
  frames_since "$1" | awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { printf "%.4f", m }'
}
# largest_frames_since N: the five longest of those frames, in milliseconds.
largest_frames_since() {
  frames_since "$1" | awk '{ print $2 * 1000 }' | sort -g | tail -n 5 | tr '\n' ' '
}

# start_window FOLDER: starts the window on the folder with fresh traces; sets app_pid and
# started (the wall clock just before the start).
start_window() {
  : >"$work/frames" && : >"$work/listings" && : >"$work/completions"
  started=$(now)
  MORV_UI_FRAME_TRACE=$work/frames MORV_FILES_LISTING_TRACE=$work/listings \
    MORV_FILES_COMPLETION_TRACE=$work/completions "$bin" "$1" >/dev/null 2>"$work/app.err" &
  app_pid=$!
}

stop_window() {
  kill -TERM "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}

# The wall clock of the last listing line of FOLDER with COUNT entries, or nothing.
listing_at() {
  awk -v f="$1" -v n="$2" '$3 == f && $2 == n { t = $1 } END { if (t != "") print t }' \
    "$work/listings"
}

# shown_after FOLDER COUNT SECONDS: waits up to SECONDS for the listing of FOLDER with COUNT
# entries and the first frame drawn after it; prints that frame's wall clock, or nothing.
shown_after() {
  local deadline listed shown=""
  deadline=$(echo "$(now) + $3" | bc -l)
  while later "$deadline" "$(now)"; do
    listed=$(listing_at "$1" "$2")
    if [[ -n $listed ]]; then
      shown=$(awk -v l="$listed" '$1 >= l { print $1; exit }' "$work/frames")
      [[ -n $shown ]] && break
    fi
    sleep 0.005
  done
  echo "$shown"
}

# wait_settled FOLDER COUNT: waits until the listing of the folder with that many entries is
# shown and no frame followed the last one for 1 s; prints the last frame's wall clock.
wait_settled() {
  local deadline
  deadline=$(echo "$(now) + 180" | bc -l)
  while later "$deadline" "$(now)"; do
    kill -0 "$app_pid" 2>/dev/null || {
      echo "window benchmarks: the window ended: $(cat "$work/app.err")" >&2
      exit 1
    }
    local listed last
    listed=$(listing_at "$1" "$2")
    last=$(tail -n 1 "$work/frames" | awk '{ print $1 }')
    if [[ -n $listed && -n $last ]] && later "$last" "$listed" &&
      later "$(now)" "$(echo "$last + 1.0" | bc -l)"; then
      echo "$last"
      return 0
    fi
    sleep 0.05
  done
  echo "window benchmarks: the window never settled on $1" >&2
  exit 1
}

# CPU nanoseconds of every thread of the process (schedstat: exact, unlike clock ticks).
cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'
}

# --- open-100k-window, memory-100k, idle-cpu-100k ----------------------------------------
if wanted open-100k-window || wanted memory-100k || wanted idle-cpu-100k; then
best_open=""
for run in 1 2 3; do
  start_window "$work/big"
  settled=$(wait_settled "$work/big" 100000)
  t=$(echo "$settled - $started" | bc -l)
  if [[ -z $best_open ]] || later "$best_open" "$t"; then best_open=$t; fi
  if ((run < 3)); then stop_window; fi
done
peer=$(best_of 3 ls -l "$work/big")
report open-100k-window "$(printf '%.4f' "$best_open")" "$peer"

# The third window stays open: its peak memory, then 30 s of idle.
hwm_kb=$(awk '/^VmHWM:/ { print $2 }' /proc/"$app_pid"/status)
ls_kb=$( (/usr/bin/time -f '%M' ls -l "$work/big" >/dev/null) 2>&1 | tail -n 1)
report memory-100k "$(echo "scale=1; $hwm_kb / 1024" | bc -l)" \
  "$(echo "scale=1; $ls_kb / 1024" | bc -l)"

threads_before=$(ls /proc/"$app_pid"/task | wc -l)
ticks_before=$(awk '{ print $14 + $15 }' /proc/"$app_pid"/stat)
cpu_before=$(cpu_ns "$app_pid")
sleep 30
cpu_after=$(cpu_ns "$app_pid")
ticks_after=$(awk '{ print $14 + $15 }' /proc/"$app_pid"/stat)
threads_after=$(ls /proc/"$app_pid"/task | wc -l)
idle=$(echo "scale=4; ($cpu_after - $cpu_before) / 1000000000" | bc -l)
echo "idle-cpu-100k: threads $threads_before -> $threads_after, clock ticks" \
  "$((ticks_after - ticks_before)) (1/$(getconf CLK_TCK) s)" >&2
report idle-cpu-100k "$(printf '%.4f' "$idle")" 0.3
stop_window
fi

# --- change-visible-10k, change-visible-100k ----------------------------------------------
# change_visible NAME FOLDER COUNT: the median of three files made in the open folder of COUNT
# files, each from its creation to the first frame after the listing that holds it.
change_visible() {
  local name=$1 folder=$2 base=$3
  start_window "$folder"
  wait_settled "$folder" "$base" >/dev/null
  local latencies=() k
  for k in 1 2 3; do
    local created count shown
    created=$(now)
    : >"$folder/aaa-new-$k.txt"
    count=$((base + k))
    shown=$(shown_after "$folder" "$count" 120)
    [[ -n $shown ]] || {
      echo "window benchmarks: the new file never showed" >&2
      exit 1
    }
    latencies+=("$(echo "$shown - $created" | bc -l)")
    wait_settled "$folder" "$count" >/dev/null
  done
  local median
  median=$(printf '%s\n' "${latencies[@]}" | sort -g | sed -n 2p)
  echo "$name: latencies ${latencies[*]}" >&2
  report "$name" "$(printf '%.4f' "$median")" 0.1
  stop_window
  rm -f "$folder"/aaa-new-*.txt
}
if wanted change-visible-10k; then change_visible change-visible-10k "$work/mid" 10000; fi
if wanted change-visible-100k; then change_visible change-visible-100k "$work/big" 100000; fi

# --- new-file-cpu-100k ----------------------------------------------------------------------
# median_of_five VALUES...: the middle one of five figures.
median_of_five() { printf '%s\n' "$@" | sort -g | sed -n 3p; }

# new_file_cpu RUN: the window's CPU over 20 files made one at a time in the open folder of
# 100,000 files, each listed and drawn before the next is made, per file; prints it.
new_file_cpu() {
  local run=$1 files=20 k cpu_before cpu_after shown count
  start_window "$work/big"
  wait_settled "$work/big" 100000 >/dev/null
  cpu_before=$(cpu_ns "$app_pid")
  for ((k = 1; k <= files; k++)); do
    : >"$work/big/aaa-cpu-$run-$k.txt"
    count=$((100000 + k))
    shown=$(shown_after "$work/big" "$count" 60)
    [[ -n $shown ]] || {
      echo "window benchmarks: new-file-cpu-100k: file $k never showed" >&2
      exit 1
    }
  done
  # Whatever the last file still set going (pictures asked for, the count's bubble fading out a
  # few seconds later) is counted too.
  wait_settled "$work/big" $((100000 + files)) >/dev/null
  sleep 3
  cpu_after=$(cpu_ns "$app_pid")
  stop_window
  rm -f "$work/big"/aaa-cpu-*.txt
  printf '%.5f' "$(echo "($cpu_after - $cpu_before) / 1000000000 / $files" | bc -l)"
}
if wanted new-file-cpu-100k; then
per_file=()
for run in 1 2 3 4 5; do per_file+=("$(new_file_cpu "$run")"); done
echo "new-file-cpu-100k: per file (s) ${per_file[*]}" >&2
report new-file-cpu-100k "$(median_of_five "${per_file[@]}")" 0.0148
fi

# --- wheel-step-cpu-list, wheel-step-cpu-grid --------------------------------------------------
# wheel_step_cpu VIEW: the window's CPU over 100 wheel steps down the open folder of 100,000
# files in the list or the grid, the pointer over the files (the hover follows them), each step
# drawn before the next; prints it per step.
wheel_step_cpu() {
  local steps=100 cpu_before cpu_after frames_before
  start_window "$work/big"
  wait_settled "$work/big" 100000 >/dev/null
  window_under_pointer "scroll"
  if [[ $1 == grid ]]; then
    # The view switch's right half, left of the view options at the toolbar's right end.
    xdotool mousemove --window "$win" 1212 23 click 1 >/dev/null 2>&1
  fi
  xdotool mousemove --window "$win" 700 450 >/dev/null 2>&1
  wait_settled "$work/big" 100000 >/dev/null
  frames_before=$(wc -l <"$work/frames")
  cpu_before=$(cpu_ns "$app_pid")
  xdotool click --repeat "$steps" --delay 50 5 >/dev/null 2>&1
  wait_settled "$work/big" 100000 >/dev/null
  cpu_after=$(cpu_ns "$app_pid")
  echo "wheel-step-cpu-$1: $(($(wc -l <"$work/frames") - frames_before)) frames for $steps steps" >&2
  stop_window
  printf '%.5f' "$(echo "($cpu_after - $cpu_before) / 1000000000 / $steps" | bc -l)"
}
for view in list grid; do
  if wanted "wheel-step-cpu-$view"; then
    per_step=()
    for run in 1 2 3 4 5; do per_step+=("$(wheel_step_cpu "$view")"); done
    echo "wheel-step-cpu-$view: per step (s) ${per_step[*]}" >&2
    if [[ $view == list ]]; then budget=0.0020; else budget=0.0023; fi
    report "wheel-step-cpu-$view" "$(median_of_five "${per_step[@]}")" "$budget"
  fi
done

# --- scroll-relisting-100k ----------------------------------------------------------------
if wanted scroll-relisting-100k; then
start_window "$work/big"
wait_settled "$work/big" 100000 >/dev/null
window_under_pointer "scroll"
sleep 0.5
frames_before=$(wc -l <"$work/frames")
listings_before=$(wc -l <"$work/listings")
# Touching: rounds of 300 files (more than the window reads one by one: the whole folder is
# listed) and of 3 files (only those are read), while the wheel turns 300 steps down.
(
  round=0
  while :; do
    round=$((round + 1))
    if ((round % 2)); then
      count=300
    else
      count=3
    fi
    start=$(((round * 997) % 90000))
    names=()
    for ((i = start; i < start + count; i++)); do names+=("$work/big/file-$i.txt"); done
    touch "${names[@]}"
    sleep 0.25
  done
) &
toucher=$!
xdotool click --repeat 300 --delay 25 5 >/dev/null 2>&1
sleep 0.5
kill "$toucher" 2>/dev/null || true
wait "$toucher" 2>/dev/null || true
longest=$(longest_frame_since "$frames_before")
frames_during=$(($(wc -l <"$work/frames") - frames_before))
listings_during=$(($(wc -l <"$work/listings") - listings_before))
echo "scroll-relisting-100k: $frames_during frames, $listings_during listings shown," \
  "frame times (ms, largest): $(largest_frames_since "$frames_before")" >&2
# Which frames were the long ones: those that swapped a listing in, or the others.
tail -n +"$((listings_before + 1))" "$work/listings" | awk '{ print $1, "L" }' >"$work/marks"
frames_since "$frames_before" | awk '{ print $1, "F", $2 }' >>"$work/marks"
sort -g "$work/marks" | awk '
  $2 == "L" { swap = 1; next }
  swap { if ($3 > s) s = $3; swap = 0; next }
  { if ($3 > o) o = $3 }
  END { printf "scroll-relisting-100k: longest frame with a listing swapped in %.1f ms, others %.1f ms\n", s * 1000, o * 1000 }' >&2
report scroll-relisting-100k "$longest" 0.016
stop_window
fi

# --- complete-300k, complete-300k-first-key ------------------------------------------------
if wanted complete-300k; then
mkdir "$work/huge"
"$lister" prepare "$work/huge" 300000
start_window "$work/huge"
wait_settled "$work/huge" 300000 >/dev/null
window_under_pointer "type into"
# Primary+L puts the folder's path into the field; End leaves it unselected.
xdotool key ctrl+l End >/dev/null 2>&1
sleep 1
frames_before=$(wc -l <"$work/frames")
completions_before=$(wc -l <"$work/completions")
# 20 keys, each completing in the huge folder: all of it after "/", then ever fewer names. The
# first stands alone for a moment, so that its own suggestions are the next ones handed over.
keys=(slash f i l e minus 1 2 BackSpace 3 4 5 BackSpace BackSpace period BackSpace 9 9 period t)
xdotool key slash >/dev/null 2>&1
sleep 1
xdotool key --delay 150 "${keys[@]:1}" >/dev/null 2>&1
sleep 3 # suggestions that come after their key are shown too
longest=$(longest_frame_since "$frames_before")
first_key=$(tail -n +"$((completions_before + 1))" "$work/completions" |
  awk 'NR == 1 { printf "%.4f", $2 }')
echo "complete-300k: ${#keys[@]} keys, $(($(wc -l <"$work/frames") - frames_before)) frames," \
  "frame times (ms, largest): $(largest_frames_since "$frames_before");" \
  "the first key's $(tail -n +"$((completions_before + 1))" "$work/completions" |
    awk 'NR == 1 { print $3 }') suggestions" >&2
report complete-300k "$longest" 0.016
[[ -n $first_key ]] || {
  echo "window benchmarks: the first key in the path bar got no suggestions" >&2
  exit 1
}
report complete-300k-first-key "$first_key" 0.05
stop_window
fi

# --- growing-file-10k, growing-file-100k ------------------------------------------------------
# growing_file NAME FOLDER COUNT: the window's CPU over 10 s while a file in the open folder of
# COUNT files grows by a line 100 times a second, as a fraction of a core.
growing_file() {
  local name=$1 folder=$2 base=$3
  local grown=$folder/aaa-growing.log
  : >"$grown"
  start_window "$folder"
  wait_settled "$folder" $((base + 1)) >/dev/null
  local listings_before cpu_before cpu_after wrote_first wrote_done wrote_last
  listings_before=$(wc -l <"$work/listings")
  cpu_before=$(cpu_ns "$app_pid")
  wrote_first=$(now)
  # 1,000 lines at 10 ms steps of a clock of their own (no drift from the writes themselves).
  python3 - "$grown" <<'PY'
import sys, time
with open(sys.argv[1], "a", buffering=1) as out:
    start = time.monotonic()
    for i in range(1000):
        out.write("line %06d of a log that keeps growing\n" % i)
        delay = start + (i + 1) * 0.01 - time.monotonic()
        if delay > 0:
            time.sleep(delay)
PY
  cpu_after=$(cpu_ns "$app_pid")
  wrote_done=$(now)
  # The last size is read within the window's pace: a listing is shown after the last write
  # (the file's modification time).
  wrote_last=$(stat -c %.9Y "$grown")
  local deadline shown_after=""
  deadline=$(echo "$wrote_done + 5" | bc -l)
  while later "$deadline" "$(now)"; do
    shown_after=$(tail -n +"$((listings_before + 1))" "$work/listings" |
      awk -v w="$wrote_last" '$1 >= w { print $1 - w; exit }')
    [[ -n $shown_after ]] && break
    sleep 0.05
  done
  [[ -n $shown_after ]] || {
    echo "window benchmarks: $name: the last writes were never read" >&2
    exit 1
  }
  local cpu listings_during
  cpu=$(echo "scale=4; ($cpu_after - $cpu_before) / 1000000000 / ($wrote_done - $wrote_first)" |
    bc -l)
  listings_during=$(($(wc -l <"$work/listings") - listings_before))
  echo "$name: $listings_during listings shown, the last one $(printf '%.3f' "$shown_after") s" \
    "after the last write" >&2
  report "$name" "$(printf '%.4f' "$cpu")" 0.01
  stop_window
  rm -f "$grown"
}
if wanted growing-file-10k; then growing_file growing-file-10k "$work/mid" 10000; fi
if wanted growing-file-100k; then growing_file growing-file-100k "$work/big" 100000; fi

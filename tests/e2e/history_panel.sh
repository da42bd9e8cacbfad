#!/usr/bin/env bash
# The version-history panel in the real window under Xvfb. A workspace file carries a history
# record with two versions (the older one created, the newer one edited and current) and an
# open conflict between them. The keyboard focuses the file and opens its context menu, whose
# "Version History…" item opens the panel (recognised in the drawn frame by its width); a click
# chooses the older version and a click on the restore button restores it. The request written
# to the file's user.morv.history-control attribute is then read back and compared byte for
# byte.
# $1 is the built binary. With E2E_SHOTS_DIR set, the frame with the panel open is kept there.
set -euo pipefail

binary=${1:?usage: history_panel.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin files-e2e-history.XXXXXX
fresh_home "$work"
export MORV_TRUSTED_IDENTITIES=$work/no-identities.json

ws=$work/workspace
mkdir -p "$ws"
file=$ws/notes.txt
printf 'Ship: Monday\n' >"$file"
export MORV_WORKSPACE_ROOTS=$ws

record=0b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c
older=11111111-1111-4111-8111-111111111111
newer=22222222-2222-4222-8222-222222222222
conflict=33333333-3333-4333-8333-333333333333
key() { # 32 copies of one number, as a JSON array
  local out="" i
  for ((i = 0; i < 32; i++)); do out+="${out:+,}$1"; done
  printf '[%s]' "$out"
}
version() { # id parents provenance timestamp person content
  printf '{"id":"%s","record_id":"%s","parents":%s,"actor":{"person":%s,"device":%s},' \
    "$1" "$record" "$2" "$(key "$5")" "$(key 2)"
  printf '"timestamp_ms":%s,"content_hash":%s,"metadata_hash":%s,"provenance":"%s"}' \
    "$4" "$(key "$6")" "$(key 4)" "$3"
}
history=$(printf '{"schema_version":1,"record_id":"%s","total_versions":2,' "$record"
  printf '"versions_truncated":false,"heads":["%s"],"versions":[%s,%s],' "$newer" \
    "$(version "$older" '[]' Create 1700000000000 1 3)" \
    "$(version "$newer" "[\"$older\"]" Edit 1700086400000 5 7)"
  printf '"conflicts_truncated":false,"conflicts":[{"id":"%s","record_id":"%s",' "$conflict" \
    "$record"
  printf '"versions":["%s","%s"],"status":"Open","resolution":null}]}' "$older" "$newer")
if ! setfattr -n user.morv.history -v "$history" "$file" 2>"$work/setfattr.err"; then
  echo "SKIP: user attributes are not available here: $(cat "$work/setfattr.err")"
  exit 77
fi

e2e_window_files
python=$(command -v /usr/bin/python3 || command -v python3)
pixel() { "$python" "$here/lib/png_pixel.py" "$@"; }

start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"

MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame "$binary" "$ws" 2>"$stderr_log" &
app_pid=$!

await_window

expect_folder "$ws"

# The panel's geometry in this window: a history panel is up to 888 x 648, centred.
read -r width height < <(pixel "$frame" size)
geometry=$("$python" - "$width" "$height" <<'EOF'
import sys
w, h = float(sys.argv[1]), float(sys.argv[2])
pw, ph = min(max(w - 32, 280), 888), min(max(h - 32, 360), 648)
x0, y0 = (w - pw) / 2, (h - ph) / 2
assert pw >= 620, "the window is too small for the wide history layout"
t_left, t_top, t_right = x0 + 20, y0 + 88, x0 + 0.44 * pw
row0 = ((t_left + t_right) / 2, t_top + 26)
detail = x0 + 0.48 * pw
restore = ((detail + x0 + pw - 20) / 2, y0 + ph - 36)
# Two points 10 units either side of the history panel's left edge, where a narrower general
# panel (at most 648 wide) would leave both in the scrim. Whatever lies beneath them (the
# sidebar, the list), the panel is open when the inner one is clearly the brighter.
inside, outside = (x0 + 10, y0 + ph / 2), (x0 - 10, y0 + ph / 2)
print(*(round(v) for v in (*row0, *restore, *inside, *outside)))
EOF
)
read -r row_x row_y restore_x restore_y in_x in_y out_x out_y <<<"$geometry"

# Keys reach the window once the pointer is over it; the pointer rests away from the panel.
xdotool mousemove --window "$win" 20 "$((height - 20))"
sleep 0.2
brightness() { pixel "$frame" "$1" "$2" | awk '{print $1 + $2 + $3}'; }
edge_contrast() { echo $(($(brightness "$in_x" "$in_y") - $(brightness "$out_x" "$out_y"))); }
before=$(edge_contrast)
((before <= 30)) || fail "the frame shows a panel edge before the menu was used ($before)"

# Down focuses the only entry; the context-menu key opens its menu at the row. The items that
# can be chosen for a plain collaborative file: Open, Rename, Cut, Copy, Send to Nearby Device,
# Compress, Properties, then Version History.
xdotool key Down
sleep 0.3
xdotool key Menu
sleep 0.3
xdotool key Down Down Down Down Down Down Down Down Return

# The history panel is open once its surface covers the probe point.
opened=""
for _ in $(seq 100); do
  sleep 0.1
  if (($(edge_contrast) > 30)); then
    opened=yes
    break
  fi
done
[[ -n $opened ]] || fail "the history panel did not open from the context menu"
keep_frame_in "${E2E_SHOTS_DIR:-}" e2e-history-panel

# The older version is the first row; then the restore button.
xdotool mousemove --window "$win" "$row_x" "$row_y" click 1
sleep 0.4
xdotool mousemove --window "$win" "$restore_x" "$restore_y" click 1

expected=$work/expected.json
printf '{"schema_version":1,"operation":{"operation":"restore","version_id":"%s"}}' "$older" \
  >"$expected"
written=$work/written.json
read_request() {
  getfattr --only-values -n user.morv.history-control "$file" >"$written" 2>/dev/null
}
wait_for read_request || true
[[ -s $written ]] || fail "no restore request was written"
cmp "$expected" "$written" || fail "the request differs: $(cat "$written")"
[[ $(cat "$file") == "Ship: Monday" ]] || fail "the file's content changed"
if [[ -n ${E2E_SHOTS_DIR:-} ]]; then
  sleep 0.3
  keep_frame_in "$E2E_SHOTS_DIR" e2e-history-restored
fi

close_window

echo "history panel window: all checks passed"

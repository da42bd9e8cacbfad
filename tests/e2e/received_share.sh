#!/usr/bin/env bash
# Received shares in the real window under Xvfb: a link piped to --open-share-stdin is admitted
# by a portal file service listening on $XDG_RUNTIME_DIR/morv-fs (a small Python service that
# answers "admitted, at this folder"), and the window opens that folder (checked through
# MORV_FILES_FOLDER_TRACE). A share of a single file opens the folder that holds it. Then a
# standard input that never closes: the window still appears within a few seconds.
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: received_share.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin files-e2e.XXXXXX
e2e_track service_pid holder_pid
fresh_home "$work"
ws=$work/workspace
mkdir -p "$ws/shared/inside"
export MORV_WORKSPACE_ROOTS=$ws
e2e_window_files

# The portal's file service: reads one framed request, keeps its body, answers Admitted with
# the location given, and ends.
cat >"$work/portal.py" <<'PY'
import socket, sys

path, location, request_out = sys.argv[1], sys.argv[2].encode(), sys.argv[3]
single_file = b"\x01" if len(sys.argv) > 4 and sys.argv[4] == "file" else b"\x00"

def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)

def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data

server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(1)
conn, _ = server.accept()
body = read_exactly(conn, int.from_bytes(read_exactly(conn, 4), "big"))
with open(request_out, "wb") as f:
    f.write(body)
uuid = varint(16) + bytes(16)
record = uuid + uuid + varint(0) + b"\x00" + b"\x00" + b"\x01" + varint(len(location)) + location + single_file
reply = varint(0) + b"\x01" + record
conn.sendall(len(reply).to_bytes(4, "big") + reply)
conn.close()
PY
python3 "$work/portal.py" "$XDG_RUNTIME_DIR/morv-fs" "$ws/shared" "$work/request.bin" &
service_pid=$!
wait_for test -S "$XDG_RUNTIME_DIR/morv-fs" || fail "the portal service did not start"

start_xvfb "$work" 1280x800x24 || fail "Xvfb reported no display"

# The link goes to the service; the window opens the admitted folder.
printf 'morv://share/e2e-link\r\n' |
  MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame "$binary" --open-share-stdin \
    2>"$stderr_log" &
app_pid=$!
expect_folder "$ws/shared"
wait "$service_pid" || fail "the portal service failed"
service_pid=""
expected=$(printf '\x00\x15morv://share/e2e-link' | od -An -tx1)
[[ $(od -An -tx1 <"$work/request.bin") == "$expected" ]] ||
  fail "the service received $(od -An -tx1 <"$work/request.bin")"
grep -q 'e2e-link' "$stderr_log" && fail "the link was written to the log"
close_window

# A single file is shown in its folder, not listed as a folder (which only fails).
echo note >"$ws/shared/inside/note.txt"
rm -f "$trace" "$XDG_RUNTIME_DIR/morv-fs"
python3 "$work/portal.py" "$XDG_RUNTIME_DIR/morv-fs" "$ws/shared/inside/note.txt" \
  "$work/request.bin" file &
service_pid=$!
wait_for test -S "$XDG_RUNTIME_DIR/morv-fs" || fail "the portal service did not start again"
printf 'morv://share/e2e-file\n' |
  MORV_FILES_FOLDER_TRACE=$trace "$binary" --open-share-stdin 2>"$stderr_log" &
app_pid=$!
expect_folder "$ws/shared/inside"
wait "$service_pid" || fail "the portal service failed"
service_pid=""
close_window
rm -f "$XDG_RUNTIME_DIR/morv-fs"

# A standard input that never closes, and no service: the window appears anyway.
rm -f "$trace" "$frame"
mkfifo "$work/stdin"
sleep 300 >"$work/stdin" &
holder_pid=$!
MORV_FILES_FOLDER_TRACE=$trace MORV_UI_FRAME_PNG=$frame "$binary" --open-share-stdin \
  <"$work/stdin" 2>"$stderr_log" &
app_pid=$!
wait_for --seconds 15 test -s "$frame" || fail "no frame within 15 seconds while standard input stays open"
kill -0 "$app_pid" 2>/dev/null || fail "the window ended"
close_window

echo "received share: all checks passed"

#!/usr/bin/env bash
# Nearby send in the real window under Xvfb, against a scripted nearby host listening on
# $XDG_RUNTIME_DIR/morv-nearby (a small Python host that logs every request it is sent):
# - "Send to Nearby Device…" on a selected file asks for the devices, the device menu opens,
#   and choosing the device sends that file's absolute path to it;
# - an incoming offer in a later status opens the offer dialog; Enter asks for a destination,
#   choosing the first one accepts the offer into it (not remembered).
# The requests are checked as the host received them: the application's identifier, the
# device, the path, the decision and the transfer.
# $1 is the built binary.
set -euo pipefail

binary=${1:?usage: nearby_send.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin files-e2e-nearby.XXXXXX
e2e_track host_pid
fresh_home "$work"
ws=$work/workspace
mkdir -p "$ws"
echo hello >"$ws/report.txt"
export MORV_WORKSPACE_ROOTS=$ws
e2e_window_files
requests=$work/requests.log

fail() {
  echo "FAIL: $*" >&2
  echo "--- requests the host received:" >&2
  cat "$requests" >&2 2>/dev/null || true
  echo "--- host:" >&2
  cat "$work/host.err" >&2 2>/dev/null || true
  e2e_window_logs
  exit 1
}

# The nearby host: one framed request and one framed reply per connection. Status shows one
# available device and one destination; once a file was sent to the device, it also shows an
# incoming offer, until that offer is decided. Each request is logged as one line.
cat >"$work/host.py" <<'PY'
import socket, sys

path, log_path = sys.argv[1], sys.argv[2]
DEVICE, DESTINATION, OFFER = bytes([0x11] * 16), bytes([0x22] * 16), bytes([0x33] * 16)

def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)

def text(value):
    data = value.encode()
    return varint(len(data)) + data

class Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0
    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("short message")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk
    def varint(self):
        value, shift = 0, 0
        while True:
            byte = self.take(1)[0]
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value
    def text(self):
        return self.take(self.varint()).decode()

def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise ValueError("connection ended early")
        data += chunk
    return data

offering = False
log = open(log_path, "a", buffering=1)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen(4)
while True:
    conn, _ = server.accept()
    with conn:
        body = read_exactly(conn, int.from_bytes(read_exactly(conn, 4), "big"))
        r = Reader(body)
        if r.varint() != 11:
            raise SystemExit("not a request")
        app = r.text()
        tag = r.varint()
        if tag == 0:
            line = f"status app={app}"
            devices = varint(1) + DEVICE + text("Kitchen Tablet") + b"\x01"
            destinations = varint(1) + DESTINATION + text("Downloads")
            transfers = varint(0)
            if offering:
                transfers = (varint(1) + OFFER + text("photo.jpg") + text("Kitchen Tablet")
                             + varint(2048) + varint(0) + b"\x00" + b"\x01")
                line += " offered"
            response = varint(0) + devices + destinations + transfers
        elif tag == 1:
            device = r.take(16)
            line = f"send app={app} device={device.hex()} path={r.text()}"
            offering = True
            response = varint(1)  # Queued
        elif tag == 2:
            has_destination = r.take(1)[0]
            destination = r.take(16).hex() if has_destination else "none"
            remember = r.take(1)[0]
            transfer = r.take(16)
            line = (f"decide app={app} destination={destination} remember={remember}"
                    f" transfer={transfer.hex()}")
            offering = False
            response = varint(2)  # Accepted
        else:
            line = f"other tag={tag}"
            r.take(16)
            response = varint(2)
        request_id = r.varint()
        if r.pos != len(body):
            raise SystemExit("trailing bytes")
        log.write(line + "\n")
        reply = varint(17) + varint(request_id) + b"\x01" + response
        conn.sendall(len(reply).to_bytes(4, "big") + reply)
PY
python3 "$work/host.py" "$XDG_RUNTIME_DIR/morv-nearby" "$requests" 2>"$work/host.err" &
host_pid=$!
wait_for test -S "$XDG_RUNTIME_DIR/morv-nearby" || fail "the nearby host did not start"

start_xvfb "$work" 1280x800x24 || fail "Xvfb reported no display"
MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
app_pid=$!
await_window
xdotool mousemove --window "$win" 900 600
sleep 0.3

# Waits until the host's log has a line matching $1 (a grep pattern); $2 says what for.
expect_request() {
  wait_for grep -q -- "$1" "$requests" 2>/dev/null || fail "the host never received $2"
}

# The window polls on its own, before anything is asked of it.
expect_request '^status app=io.morv.file-explorer$' "a background status request"

# Down selects report.txt; the menu key opens its context menu, whose items are Open,
# Rename, Cut, Copy and "Send to Nearby Device…": Home and four Downs reach the last.
xdotool key Down
sleep 0.2
xdotool key Menu
sleep 0.3
xdotool key Home Down Down Down Down Return
# The device menu opens with the device's answer; its only item is the tablet.
sleep 1
xdotool key Home Return
expect_request "^send app=io.morv.file-explorer device=$(printf '11%.0s' $(seq 16)) path=$ws/report.txt\$" \
  "the file sent to the chosen device"

# From now on the host offers a file; the next poll opens the offer dialog.
expect_request ' offered$' "a status that carries the offer"
sleep 1
# Enter asks where to save; the first item of the destination menu saves to Downloads once.
xdotool key Return
sleep 0.5
xdotool key Home Return
expect_request "^decide app=io.morv.file-explorer destination=$(printf '22%.0s' $(seq 16)) remember=0 transfer=$(printf '33%.0s' $(seq 16))\$" \
  "the offer accepted into Downloads"
grep -q '^other' "$requests" && fail "the window sent a request nobody asked for"

kill -0 "$app_pid" 2>/dev/null || fail "the window ended"
close_window
echo "nearby send: the file went to the device and the offer was accepted"

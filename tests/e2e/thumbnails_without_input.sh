#!/usr/bin/env bash
# Thumbnails in the real window under Xvfb, which gets no input at all: a folder holds a
# magenta picture and, after it, four progressive JPEGs that repeat their scans a thousand
# times over 8000 x 8000 pixels (about 12 KB each). The four are asked for last, so they take
# every worker first; their decodes are given up, the picture is made, and the window draws
# it by itself (seen at its icon in the frame, MORV_UI_FRAME_PNG). SIGTERM then closes the
# window with status 0.
# $1 is the built binary. With E2E_KEEP_FRAME set, the last frame is copied there.
set -euo pipefail

binary=${1:?usage: thumbnails_without_input.sh BUILT_BINARY}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/e2e.sh"
e2e_begin files-e2e-thumbs.XXXXXX
fresh_home "$work"
ws=$work/workspace
mkdir -p "$ws"
export MORV_WORKSPACE_ROOTS=$ws
e2e_window_files
pixel="python3 $here/lib/png_pixel.py"

# A progressive JPEG of 16 x 16 pixels (libjpeg's standard progression, ten scans): its last
# scan is repeated up to a thousand and its declared size raised to 8000 x 8000, so that every
# scan is a pass over 64 million pixels.
base64 -d >"$work/base.jpg" <<'EOF'
/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAUDBAQEAwUEBAQFBQUGBwwIBwcHBw8LCwkMEQ8SEhEPERETFhwXExQaFRERGCEYGh0d
Hx8fExciJCIeJBweHx7/2wBDAQUFBQcGBw4ICA4eFBEUHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4e
Hh4eHh4eHh7/wgARCAAQABADASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAgT/xAAVAQEBAAAAAAAAAAAAAAAAAAAEBv/a
AAwDAQACEAMQAAABhYdOL//EABUQAQEAAAAAAAAAAAAAAAAAAAAB/9oACAEBAAEFAoiI/8QAFREBAQAAAAAAAAAAAAAAAAAAAAH/
2gAIAQMBAT8Br//EABURAQEAAAAAAAAAAAAAAAAAAAAB/9oACAECAQE/Aa//xAAUEAEAAAAAAAAAAAAAAAAAAAAg/9oACAEBAAY/
Ah//xAAUEAEAAAAAAAAAAAAAAAAAAAAg/9oACAEBAAE/IQH/2gAMAwEAAgADAAAAEFv/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oA
CAEDAQE/EH//xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oACAECAQE/ED//xAAVEAEBAAAAAAAAAAAAAAAAAAAQQf/aAAgBAQABPxCB
A//Z
EOF
python3 - "$work/base.jpg" "$ws" <<'EOF'
import struct, sys, zlib
base, folder = open(sys.argv[1], "rb").read(), sys.argv[2]
last, end = base.rfind(b"\xff\xda"), len(base) - 2
assert base[end:] == b"\xff\xd9" and base.count(b"\xff\xda") == 10
sof = base.find(b"\xff\xc2")
head = base[:sof + 5] + struct.pack(">HH", 8000, 8000) + base[sof + 9:end]
bomb = head + base[last:end] * 990 + b"\xff\xd9"
for i in range(1, 5):
    open(f"{folder}/b-scans-{i}.jpg", "wb").write(bomb)

def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

rows = (b"\x00" + b"\xff\x00\xff" * 64) * 64
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 64, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
open(f"{folder}/a-magenta.png", "wb").write(png)
EOF

start_xvfb "$work" 1600x1000x24 || fail "Xvfb reported no display"
# The pointer stays outside the window the whole time: nothing but the thumbnail service's
# wake-up can make it draw once the listing is shown.
xdotool mousemove 1590 990

MORV_UI_FRAME_PNG=$frame "$binary" 2>"$stderr_log" &
app_pid=$!
await_window

# The window opens at 1280 x 800: the sidebar is 320 wide and the first row of the list
# (a-magenta.png) spans 76 to 110. Its icon box, 18 pixels square, starts 14 pixels into the
# list and is centred on the row: the probe is its middle.
probe() { $pixel "$frame" 343 93 2>/dev/null || echo "unreadable"; }
shows_picture() { [[ $(probe) == "255 0 255" ]]; }
wait_for --seconds 40 shows_picture || {
  keep_frame_in "${E2E_KEEP_FRAME:-}" thumbnails-failed
  fail "the picture's thumbnail was never drawn (probe $(probe))"
}
keep_frame_in "${E2E_KEEP_FRAME:-}" thumbnails

# SIGTERM closes the window like its close button: exit status 0.
close_window
echo "thumbnails without input: the picture was drawn beside four scan bombs"

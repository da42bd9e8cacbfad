"""Reads a PNG frame written by the window (8-bit RGB or RGBA, not interlaced).

  png_pixel.py FILE size          prints "WIDTH HEIGHT"
  png_pixel.py FILE X Y           prints "R G B" of the pixel at (X, Y)
  png_pixel.py FILE count R G B X0 Y0 X1 Y1 [X0 Y0 X1 Y1 ...]
                                  prints, for each rectangle from (X0, Y0) up to (X1, Y1) (the
                                  far sides exclusive), how many of its pixels are within 8 of
                                  the colour in every channel, one number a line
"""
import struct
import sys
import zlib


def read_png(path, last_row=None):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise SystemExit("unsupported PNG layout")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    # Only the rows up to the one asked for are unfiltered: the rest are not needed.
    for _ in range(height if last_row is None else min(height, last_row + 1)):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = prev[i]
            corner = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(line)
        prev = line
    return width, height, channels, rows


def main():
    if sys.argv[2] == "size":
        width, height, _, _ = read_png(sys.argv[1], last_row=-1)
        print(width, height)
        return
    if sys.argv[2] == "count":
        colour = [int(v) for v in sys.argv[3:6]]
        numbers = [int(float(v)) for v in sys.argv[6:]]
        rects = [numbers[i:i + 4] for i in range(0, len(numbers) - 3, 4)]
        # The frame is read once for every rectangle.
        width, height, channels, rows = read_png(
            sys.argv[1], last_row=max([r[3] - 1 for r in rects] + [0]))
        for x0, y0, x1, y1 in rects:
            found = 0
            for y in range(max(y0, 0), min(y1, height)):
                row = rows[y]
                for x in range(max(x0, 0), min(x1, width)):
                    px = row[x * channels:x * channels + 3]
                    if all(abs(px[i] - colour[i]) <= 8 for i in range(3)):
                        found += 1
            print(found)
        return
    x, y = int(float(sys.argv[2])), int(float(sys.argv[3]))
    width, height, channels, rows = read_png(sys.argv[1], last_row=y)
    px = rows[y][x * channels:x * channels + 3]
    print(px[0], px[1], px[2])


main()

#!/usr/bin/env python3
# Draws the application icon (a white "Z" on an indigo rounded square) into the PNG files of this folder.
#
# Run it again after changing the drawing: `python3 desktop/icons/make_icons.py`. It uses only the
# standard library, and its output is the same on every run, so regenerated files show no diff.

import os
import struct
import zlib

ACCENT = (0x4F, 0x46, 0xE5)
WHITE = (0xFF, 0xFF, 0xFF)

# The drawing lives in a unit square, y pointing down.
MARGIN = 1 / 32
CORNER = 0.22
# The Z: two bars and the stroke that joins the right end of the top bar to the left end of the bottom one.
Z_LEFT, Z_RIGHT = 0.28, 0.72
TOP_BAR = (0.25, 0.365)
BOTTOM_BAR = (0.635, 0.75)
STROKE = 0.15  # horizontal width of the diagonal stroke

# Every size that the executable embeds, and the extra names the packaging settings list.
SIZES = [16, 24, 32, 48, 64, 256]
EXTRA = {"128x128.png": 128, "128x128@2x.png": 256}


def in_rounded_square(x, y):
    lo, hi = MARGIN, 1 - MARGIN
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    # Outside the corner circles only near a corner.
    cx = min(max(x, lo + CORNER), hi - CORNER)
    cy = min(max(y, lo + CORNER), hi - CORNER)
    return (x - cx) ** 2 + (y - cy) ** 2 <= CORNER**2


def in_z(x, y):
    if Z_LEFT <= x <= Z_RIGHT and (TOP_BAR[0] <= y <= TOP_BAR[1] or BOTTOM_BAR[0] <= y <= BOTTOM_BAR[1]):
        return True
    if not (TOP_BAR[1] <= y <= BOTTOM_BAR[0]):
        return False
    t = (y - TOP_BAR[1]) / (BOTTOM_BAR[0] - TOP_BAR[1])
    right = Z_RIGHT + t * (Z_LEFT + STROKE - Z_RIGHT)
    return right - STROKE <= x <= right


def draw(size):
    """Answers RGBA rows, top to bottom, with edges smoothed by supersampling."""
    samples = 8 if size <= 64 else 4
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            square = mark = 0
            for sy in range(samples):
                y = (py + (sy + 0.5) / samples) / size
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    if in_rounded_square(x, y):
                        square += 1
                        if in_z(x, y):
                            mark += 1
            if square == 0:
                row += bytes(4)
                continue
            # The colour is that of the covered part only; the coverage of the square is the alpha.
            share = mark / square
            colour = [round(a + (b - a) * share) for a, b in zip(ACCENT, WHITE)]
            row += bytes(colour + [round(255 * square / samples**2)])
        rows.append(bytes(row))
    return rows


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filtered(rows):
    """Each row with the filter that leaves the smallest sum of magnitudes, the usual heuristic."""
    out = bytearray()
    previous = bytes(len(rows[0]))
    for row in rows:
        candidates = []
        for kind in range(5):
            line = bytearray()
            for i, value in enumerate(row):
                left = row[i - 4] if i >= 4 else 0
                up = previous[i]
                corner = previous[i - 4] if i >= 4 else 0
                predictor = (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]
                line.append((value - predictor) & 0xFF)
            cost = sum(v if v < 128 else 256 - v for v in line)
            candidates.append((cost, kind, line))
        _, kind, line = min(candidates)
        out.append(kind)
        out += line
        previous = row
    return bytes(out)


def png(rows):
    size = len(rows)
    # 8 bits a channel, colour type 6 (RGBA), deflate, adaptive filtering, not interlaced.
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(filtered(rows), 9))
            + chunk(b"IEND", b""))


def main():
    folder = os.path.dirname(os.path.abspath(__file__))
    files = {f"{s}x{s}.png": s for s in SIZES}
    files.update(EXTRA)
    drawn = {}
    for name, size in files.items():
        if size not in drawn:
            drawn[size] = png(draw(size))
        with open(os.path.join(folder, name), "wb") as out:
            out.write(drawn[size])
        print(f"{name}: {len(drawn[size])} bytes")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Draws the stub's icon (voksfx.ico: 32x32 and 16x16) and its side picture (voksfx.bmp,
92x280: control 105 is 61 x 186 dialog units, which is 92 x 280 pixels or more with the
dialog's font at 96 dpi), both with 16 colours to keep the stub small. Run it from this folder;
the outputs are committed."""
import struct

PALETTE = [  # (r, g, b)
    (0, 0, 0), (16, 32, 80), (20, 44, 104), (26, 58, 128), (34, 74, 150),
    (46, 92, 170), (64, 112, 188), (255, 255, 255), (236, 204, 146), (202, 154, 92),
    (146, 98, 50), (70, 42, 18), (242, 234, 214), (128, 128, 128), (192, 192, 192),
    (255, 0, 255),
]
TOP, LEFT, RIGHT, OUTLINE, TAPE = 8, 9, 10, 11, 12
BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def inside(poly, x, y):
    sign = 0
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
        cross = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1)
        if cross != 0:
            if sign == 0:
                sign = 1 if cross > 0 else -1
            elif (cross > 0) != (sign > 0):
                return False
    return True


def box_colour(cx, cy, s, x, y):
    """The colour of a closed box seen from above, or None outside it."""
    px, py = x + 0.5, y + 0.5
    top = [(cx, cy - s), (cx + s, cy - s / 2), (cx, cy), (cx - s, cy - s / 2)]
    left = [(cx - s, cy - s / 2), (cx, cy), (cx, cy + s), (cx - s, cy + s / 2)]
    right = [(cx, cy), (cx + s, cy - s / 2), (cx + s, cy + s / 2), (cx, cy + s)]
    edge = max(1.0, s / 12)
    for poly, colour in ((top, TOP), (left, LEFT), (right, RIGHT)):
        if inside(poly, px, py):
            if colour == TOP and abs((px - cx) * 0.5 + (py - (cy - s / 2))) < edge * 0.9:
                return TAPE  # the tape across the lid
            if abs(px - cx) < edge * 0.6 and py > cy:
                return OUTLINE
            return colour
    return None


def side_picture(w, h):
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            level = 1 + (y / h) * 5 + (BAYER[y % 4][x % 4] / 16 - 0.5)
            c = box_colour(w / 2, 104, 30, x, y)
            row.append(c if c is not None else max(1, min(6, int(round(level)))))
        rows.append(row)
    return rows


def pack4(row):
    data = bytearray()
    for i in range(0, len(row), 2):
        hi = row[i]
        lo = row[i + 1] if i + 1 < len(row) else 0
        data.append((hi << 4) | lo)
    while len(data) % 4:
        data.append(0)
    return bytes(data)


def pack1(row):
    data = bytearray()
    for i in range(0, len(row), 8):
        b = 0
        for j in range(8):
            if i + j < len(row) and row[i + j]:
                b |= 0x80 >> j
        data.append(b)
    while len(data) % 4:
        data.append(0)
    return bytes(data)


def palette_bytes():
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)


def dib(rows, height_field, with_mask=None):
    w, h = len(rows[0]), len(rows)
    pixels = b"".join(pack4(r) for r in reversed(rows))
    mask = b"".join(pack1(r) for r in reversed(with_mask)) if with_mask else b""
    header = struct.pack("<IiiHHIIiiII", 40, w, height_field, 1, 4, 0,
                         len(pixels) + len(mask), 0, 0, 16, 0)
    return header + palette_bytes() + pixels + mask


def write_bmp(path, rows):
    body = dib(rows, len(rows))
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + len(body), 0, 0, 14 + 40 + 64))
        f.write(body)


def icon_image(size):
    rows, mask = [], []
    for y in range(size):
        row, mrow = [], []
        for x in range(size):
            c = box_colour(size / 2, size / 2, size / 2 - 1, x, y)
            row.append(c if c is not None else 0)
            mrow.append(1 if c is None else 0)  # 1: transparent
        rows.append(row)
        mask.append(mrow)
    return dib(rows, 2 * size, mask)


def write_ico(path, sizes):
    images = [icon_image(s) for s in sizes]
    offset = 6 + 16 * len(sizes)
    out = struct.pack("<HHH", 0, 1, len(sizes))
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    write_bmp("voksfx.bmp", side_picture(92, 280))
    write_ico("voksfx.ico", [32, 16])

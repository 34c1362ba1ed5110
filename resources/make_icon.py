#!/usr/bin/env python3
"""Draws the Tavolinix application icon: one 256x256 32-bit image in an .ico.

A warm orange rounded tile with a white plate and a dark "T" across it, so
that the tray and the title bar show something recognisable. Pure Python and
deterministic: the same bytes on every run.
"""
import math
import struct
import sys

SIZE = 256


def coverage(distance: float) -> float:
    """Anti-aliasing: 1 inside (distance <= -0.5), 0 outside (>= 0.5)."""
    return max(0.0, min(1.0, 0.5 - distance))


def rounded_square(x: float, y: float) -> float:
    half, radius = 118.0, 48.0
    dx = max(abs(x - 128.0) - (half - radius), 0.0)
    dy = max(abs(y - 128.0) - (half - radius), 0.0)
    return coverage(math.hypot(dx, dy) - radius)


def ring(x: float, y: float, radius: float) -> float:
    return coverage(math.hypot(x - 128.0, y - 128.0) - radius)


def letter_t(x: float, y: float) -> float:
    bar = 76 <= x <= 180 and 78 <= y <= 104
    stem = 114 <= x <= 142 and 78 <= y <= 182
    return 1.0 if bar or stem else 0.0


def blend(under, over, alpha):
    return tuple(u + (o - u) * alpha for u, o in zip(under, over))


def pixel(x: int, y: int):
    cx, cy = x + 0.5, y + 0.5
    tile = rounded_square(cx, cy)
    color = (232.0, 110.0, 36.0)              # orange tile
    color = blend(color, (255.0, 255.0, 255.0), ring(cx, cy, 92.0))  # plate
    color = blend(color, (246.0, 232.0, 218.0), ring(cx, cy, 74.0))  # plate well
    color = blend(color, (58.0, 36.0, 24.0), letter_t(cx, cy))       # the T
    r, g, b = (int(round(c)) for c in color)
    return b, g, r, int(round(255 * tile))


def main() -> None:
    rows = []
    for y in range(SIZE - 1, -1, -1):  # DIBs are stored bottom-up
        rows.append(b"".join(bytes(pixel(x, y)) for x in range(SIZE)))
    xor_bitmap = b"".join(rows)
    and_mask = bytes(SIZE * SIZE // 8)  # all zero: the alpha channel decides
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 32, 0,
                         len(xor_bitmap) + len(and_mask), 0, 0, 0, 0)
    image = header + xor_bitmap + and_mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), 6 + 16)
    with open(sys.argv[1], "wb") as out:
        out.write(directory + entry + image)


if __name__ == "__main__":
    main()

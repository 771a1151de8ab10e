#!/usr/bin/env python3
"""Draws resources/logo.png: five rounded bars in a symmetric row, the middle one filled
with a cyan gradient, the others outlined, on a transparent 3:2 canvas.

Uses only the standard library so that it runs on any machine with Python 3."""
import math
import pathlib
import struct
import zlib

WIDTH, HEIGHT = 96, 64
SUPERSAMPLE = 4
CYAN_TOP = (0x5c, 0xf2, 0xff)
CYAN_BOTTOM = (0x00, 0x9d, 0xc4)
OUTLINE = (0x3d, 0xd6, 0xf0)

# (centre x, half height) of each bar; the row is symmetric about the middle bar.
BARS = [(16, 12), (32, 20), (48, 28), (64, 20), (80, 12)]
HALF_WIDTH = 5.0
STROKE = 2.0


def rounded_bar_distance(px, py, cx, half_h):
    """Signed distance to a vertical capsule centred at (cx, HEIGHT / 2)."""
    cy = HEIGHT / 2
    dy = max(abs(py - cy) - (half_h - HALF_WIDTH), 0.0)
    return math.hypot(px - cx, dy) - HALF_WIDTH


def pixel(x, y):
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(SUPERSAMPLE):
        for sx in range(SUPERSAMPLE):
            px = x + (sx + 0.5) / SUPERSAMPLE
            py = y + (sy + 0.5) / SUPERSAMPLE
            for index, (cx, half_h) in enumerate(BARS):
                d = rounded_bar_distance(px, py, cx, half_h)
                if index == 2 and d <= 0:
                    t = (py - (HEIGHT / 2 - half_h)) / (2 * half_h)
                    colour = [a + (b - a) * t for a, b in zip(CYAN_TOP, CYAN_BOTTOM)]
                elif index != 2 and -STROKE <= d <= 0:
                    colour = list(OUTLINE)
                else:
                    continue
                for c in range(3):
                    acc[c] += colour[c]
                acc[3] += 1
                break
    n = SUPERSAMPLE * SUPERSAMPLE
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return tuple(int(acc[c] / acc[3]) for c in range(3)) + (int(255 * acc[3] / n),)


def png_chunk(tag, data):
    return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))


def main():
    rows = b"".join(b"\x00" + bytes(v for x in range(WIDTH) for v in pixel(x, y)) for y in range(HEIGHT))
    png = (b"\x89PNG\r\n\x1a\n"
           + png_chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0))
           + png_chunk(b"IDAT", zlib.compress(rows, 9))
           + png_chunk(b"IEND", b""))
    out = pathlib.Path(__file__).resolve().parent.parent / "resources" / "logo.png"
    out.write_bytes(png)
    print(f"wrote {out} ({len(png)} bytes)")


if __name__ == "__main__":
    main()

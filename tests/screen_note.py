#!/usr/bin/env python3
"""Reads the Standalone's window back from a screenshot: does it show a detected note?

Usage: screen_note.py SCREEN.ppm EDITOR_X EDITOR_Y

SCREEN.ppm is a binary PPM of the whole screen (xwd -root | xwdtopnm), 8 or 16 bits a sample; EDITOR_X and EDITOR_Y
are the screen position of the editor's top-left corner. Prints "note" when the large note is
drawn (white pixels where it goes: the "--" shown without a note is grey) and the status line
is mint ("PITCH DETECTED"), else "empty".
"""
import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    # "P6", width, height, maxval, each after white space and comments, then RGB samples.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6":
        sys.exit("not a binary PPM: " + path)
    # xwdtopnm writes 16 bits a sample (big-endian) when the screen holds windows of several
    # visuals; the high byte is the 8-bit value.
    raw = data[pos + 1:]
    if int(fields[3]) > 255:
        raw = raw[0::2]
    return int(fields[1]), raw


def main():
    path, ex, ey = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    width, pixels = read_ppm(path)

    def count(x, y, w, h, test):
        n = 0
        for row in range(ey + y, ey + y + h):
            for col in range(ex + x, ex + x + w):
                i = 3 * (row * width + col)
                if test(pixels[i], pixels[i + 1], pixels[i + 2]):
                    n += 1
        return n

    # The editor's own rectangles: the large note at (26, 88, 160, 96), the status line at
    # (26, 72, 260, 18) in mint, 0x00e5a0.
    white = count(26, 88, 160, 96, lambda r, g, b: min(r, g, b) >= 250)
    mint = count(26, 72, 260, 18, lambda r, g, b: r < 80 and g > 180 and b > 110)
    print("note" if white > 20 and mint > 5 else "empty")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Reads the Standalone's window back from a screenshot: does it show a detected note?

Usage: screen_note.py SCREEN.ppm EDITOR_X EDITOR_Y [--note-pixels]

SCREEN.ppm is a binary PPM of the whole screen (xwd -root | xwdtopnm), 8 or 16 bits a sample; EDITOR_X and EDITOR_Y
are the screen position of the editor's top-left corner. Prints "note" when the large note is
drawn (white pixels where it goes: the "--" shown without a note is grey) and the status line
is mint ("PITCH DETECTED"), else "empty". With --note-pixels it prints instead a digest of the
pixels where the large note goes: two screens with the same digest show the same note.
"""
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ppm import read_ppm  # noqa: E402


def main():
    path, ex, ey = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    width, _, pixels = read_ppm(path)

    # The editor's own rectangles: the large note at (26, 88, 160, 96), the status line at
    # (26, 72, 260, 18) in mint, 0x00e5a0.
    note_x, note_y, note_w, note_h = 26, 88, 160, 96
    if sys.argv[4:] == ["--note-pixels"]:
        digest = hashlib.sha1()
        for row in range(ey + note_y, ey + note_y + note_h):
            start = 3 * (row * width + ex + note_x)
            digest.update(pixels[start:start + 3 * note_w])
        print(digest.hexdigest())
        return

    def count(x, y, w, h, test):
        n = 0
        for row in range(ey + y, ey + y + h):
            for col in range(ex + x, ex + x + w):
                i = 3 * (row * width + col)
                if test(pixels[i], pixels[i + 1], pixels[i + 2]):
                    n += 1
        return n

    white = count(note_x, note_y, note_w, note_h, lambda r, g, b: min(r, g, b) >= 250)
    mint = count(26, 72, 260, 18, lambda r, g, b: r < 80 and g > 180 and b > 110)
    print("note" if white > 20 and mint > 5 else "empty")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Finds the editor's logo in a screenshot of the Standalone under Wine.

Usage: find_logo.py SCREENSHOT.ppm REFERENCE.ppm

REFERENCE is the editor rendered by the Linux build (docs/screenshot-empty.png as PPM); the
logo sits in its title bar at (8, 13), 30 x 20 pixels. The screenshot passes when that patch
appears somewhere in it with a mean difference under 6 of 255 per channel: the bars drawn in
its place when the PNG cannot be decoded differ far more. Prints where, and exits 0 if found.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from ppm import read_ppm  # noqa: E402


def main():
    sw, sh, shot = read_ppm(sys.argv[1])
    rw, _, ref = read_ppm(sys.argv[2])
    lx, ly, lw, lh = 8, 13, 30, 20
    patch = [[ref[((ly + y) * rw + lx + x) * 3 + c] for x in range(lw) for c in range(3)] for y in range(lh)]
    # A few of the logo's most distinct pixels rule out almost every position at once.
    flat = [(y, i, v) for y, row in enumerate(patch) for i, v in enumerate(row)]
    mean = sum(v for _, _, v in flat) / len(flat)
    probes = sorted(flat, key=lambda p: -abs(p[2] - mean))[:24]
    best = None
    for oy in range(0, sh - lh + 1):
        for ox in range(0, sw - lw + 1):
            base = oy * sw + ox
            if any(abs(shot[(base + y * sw) * 3 + i] - v) > 40 for y, i, v in probes):
                continue
            total = 0
            for y in range(lh):
                row = shot[(base + y * sw) * 3:(base + y * sw) * 3 + lw * 3]
                total += sum(abs(a - b) for a, b in zip(row, patch[y]))
            score = total / (lw * lh * 3)
            if best is None or score < best[0]:
                best = (score, ox, oy)
    if best is None or best[0] >= 6:
        print("logo not found" + ("" if best is None else f" (closest: mean difference {best[0]:.1f} at {best[1:]})"))
        return 1
    print(f"logo found at {best[1]},{best[2]} (editor origin {best[1] - lx},{best[2] - ly}), "
          f"mean difference {best[0]:.2f} of 255")
    return 0


if __name__ == "__main__":
    sys.exit(main())

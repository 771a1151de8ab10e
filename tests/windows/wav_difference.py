#!/usr/bin/env python3
"""Prints the largest sample difference between two 24-bit PCM WAV files, in steps of the last
bit; exits 1 when the files differ outside their sample data or by more than MAX steps.

Usage: wav_difference.py A.wav B.wav MAX
"""
import sys


def chunks(data):
    found, pos = {}, 12
    while pos + 8 <= len(data):
        size = int.from_bytes(data[pos + 4:pos + 8], "little")
        found[data[pos:pos + 4]] = (pos + 8, size)
        pos += 8 + size + (size & 1)
    return found


def main():
    a, b, limit = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), int(sys.argv[3])
    ca, cb = chunks(a), chunks(b)
    (da, na), (db, nb) = ca[b"data"], cb[b"data"]
    if len(a) != len(b) or na != nb or a[:da] != b[:db] or a[da + na:] != b[db + nb:]:
        print("  the files differ outside their sample data")
        return 1
    worst = 0
    for i in range(da, da + na, 3):
        x = int.from_bytes(a[i:i + 3], "little", signed=True)
        y = int.from_bytes(b[i:i + 3], "little", signed=True)
        worst = max(worst, abs(x - y))
    print(f"largest difference {worst} step(s) of 24 bits")
    return 0 if worst <= limit else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes resources/demo/808_demo.wav: a short 808 for the README's demo run. Its pitch falls
exponentially from three times its fundamental (settled within 50 ms) to 47 Hz (between F#1 and G1), with a click at
the start and an exponential decay. Mono, 44.1 kHz, 16-bit; standard library only."""
import math
import pathlib
import struct
import wave

RATE = 44100
SECONDS = 1.5
F0 = 47.0


def sample(i, phase):
    t = i / RATE
    glide = 1.0 + 2.0 * math.exp(-t / 0.004)
    phase += 2.0 * math.pi * F0 * glide / RATE
    click = 0.5 * (1.0 - i / 40.0) if i < 40 else 0.0
    value = 0.85 * math.exp(-t / 0.6) * math.sin(phase) + click
    return max(-1.0, min(1.0, value)), phase


def main():
    out = pathlib.Path(__file__).resolve().parent.parent / "resources" / "demo" / "808_demo.wav"
    out.parent.mkdir(parents=True, exist_ok=True)
    frames = bytearray()
    phase = 0.0
    for i in range(int(RATE * SECONDS)):
        value, phase = sample(i, phase)
        frames += struct.pack("<h", int(round(value * 32767)))
    with wave.open(str(out), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))
    print(f"wrote {out} ({out.stat().st_size} bytes)")


if __name__ == "__main__":
    main()

#!/usr/bin/env bash
# Makes the one committed MP3 test fixture (JUCE has no MP3 writer): one second of a
# decaying 55 Hz sine (A1), mono, 44.1 kHz, 128 kbit/s. Needs sox and lame.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
sox -n -r 44100 -c 1 -b 16 "$tmp/a1.wav" synth 1.0 sine 55 fade l 0 1.0 0.9 gain -3
lame --quiet -b 128 "$tmp/a1.wav" "$here/tests/fixtures/sine_a1.mp3"
ls -l "$here/tests/fixtures/sine_a1.mp3"

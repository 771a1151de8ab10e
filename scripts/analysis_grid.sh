#!/usr/bin/env bash
# The root-note analysis on the full generated set: every kind of 808 and kick on
# every MIDI note 24..59 (on the note and 30 cents off), at 22.05, 44.1, 48, 96 and 192 kHz,
# in WAV, AIFF, FLAC, MP3 and Ogg Vorbis. Prints the error table (each sound's error in cents at
# each rate, the former reading in brackets) and its summary: within 50 and 10 cents,
# median and worst, by kind, rate and format; the agreement between rates; steady tones' error;
# clarity by kind. Exits 1 when the goal is not met.
#
#   bash scripts/analysis_grid.sh [BUILD_DIR]      (default build/test; builds the program)
#
# Needs sox, flac, lame and vorbis-tools (scripts/setup.sh installs them). Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/test}"
bash scripts/setup.sh
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" --target tarvik_analysis_grid > /dev/null
grid="$build/tools/tarvik_analysis_grid"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$grid" generate "$work" >&2

# Each file not read as WAV is made from its WAV by the format's own encoder.
convert() {
    local format="$1" target="$2" wav="${2%.*}.wav"
    case "$format" in
        aiff) sox "$wav" "$target" ;;
        flac) flac --silent --force "$wav" -o "$target" 2> /dev/null ;;
        mp3) lame --quiet -b 192 "$wav" "$target" 2> /dev/null ;;
        ogg) oggenc --quiet -q 5 "$wav" -o "$target" ;;
    esac
    rm -f "$wav"
}
export -f convert
cd "$work"
awk -F'\t' '$3 != "wav" { print $3 "\t" $4 }' manifest.tsv |
    xargs -P "$(nproc)" -L 1 bash -c 'convert "$0" "$1"'
cd - > /dev/null

"$grid" analyse "$work"

#!/usr/bin/env bash
# Whole-library throughput of tarvik-tune: generates a folder of short 808-style hits (sox),
# then times `analyse` and `tune` (band-limited, its default, and --resampler linear) over it
# and prints files per second, and times sox's own
# `speed` effect over the same files (one sox per file, a shift of the same size) for the
# ratio of the two: tune's time as a fraction of sox's.
#   scripts/tool_throughput.sh [TOOL] [FILES] [JOBS]
# TOOL defaults to build/release/bin/tarvik-tune (a Release build), FILES to 1000, JOBS to the
# tool's default (all cores). Timings on a shared machine are only as quiet as the machine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tool="$(realpath "${1:-$here/build/release/bin/tarvik-tune}")"
files="${2:-1000}"
jobs=()
[[ -n "${3:-}" ]] && jobs=(--jobs "$3")
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$tmp/pack"
# One second each, 44.1 kHz 24-bit mono, pitches spread over 40..79 Hz, in ten folders.
for ((i = 0; i < files; i++)); do
    dir="$tmp/pack/folder$((i % 10))"
    mkdir -p "$dir"
    sox -n -r 44100 -c 1 -b 24 "$dir/808_$i.wav" synth 1.0 sine $((40 + i % 40)) fade l 0 1.0 0.95 gain -3
done

seconds() { date +%s.%N; }
rate() { awk -v n="$1" -v a="$2" -v b="$3" -v what="$4" \
    'BEGIN { t = b - a; printf "%-8s %d files in %.2f s: %.1f files/s\n", what, n, t, n / t }'; }

echo "tool: $tool   jobs: ${3:-all cores}   load: $(cut -d' ' -f1-3 /proc/loadavg)"
cd "$tmp"
start=$(seconds)
"$tool" analyse --quiet "${jobs[@]}" pack > /dev/null
end=$(seconds)
rate "$files" "$start" "$end" analyse

start=$(seconds)
"$tool" tune --quiet --to F "${jobs[@]}" --resampler linear --out tuned-linear pack > /dev/null
end=$(seconds)
rate "$files" "$start" "$end" "tune (linear)"
linear_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')

start=$(seconds)
"$tool" tune --quiet --to F "${jobs[@]}" --out tuned pack > /dev/null
end=$(seconds)
rate "$files" "$start" "$end" tune
tune_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')

# sox retuning each file by a change of speed, as tune does (to the nearest F: at most half an
# octave), one process per file as a script would run it.
mkdir -p "$tmp/sox"
start=$(seconds)
for f in pack/*/*.wav; do
    sox "$f" -b 24 "$tmp/sox/$(basename "$f")" speed 0.94
done
end=$(seconds)
rate "$files" "$start" "$end" "sox speed"
sox_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
awk -v t="$tune_seconds" -v s="$sox_seconds" 'BEGIN { printf "tune / sox speed: %.2f of the time\n", t / s }'
awk -v t="$linear_seconds" -v s="$sox_seconds" 'BEGIN { printf "tune --resampler linear / sox speed: %.2f of the time\n", t / s }'

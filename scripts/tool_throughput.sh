#!/usr/bin/env bash
# Whole-library throughput of tarvik-tune: generates a folder of short 808-style hits (sox),
# then times `analyse` and `tune` over it and prints files per second.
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
"$tool" analyse --quiet "${jobs[@]}" pack
end=$(seconds)
rate "$files" "$start" "$end" analyse

start=$(seconds)
"$tool" tune --quiet --to F "${jobs[@]}" --out tuned pack
end=$(seconds)
rate "$files" "$start" "$end" tune

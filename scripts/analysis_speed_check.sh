#!/usr/bin/env bash
# Whether a reading is a property of the sound: every audio file under each DIR (or each FILE)
# is played 2, 4 and 7 semitones faster and slower with `sox speed` (the rate kept), and each
# copy is read again. A copy should read exactly that many semitones away, with the same
# verdict. Among the files clear on the original, prints the median, 90th percentile and
# largest miss in cents, how many copies miss by more than 25 cents (a copy with no reading
# counts as a miss) and how many of those are clear on both; how many copies of a clear original
# stay clear; and among all files with a reading, how many copies flip the verdict (clear
# against unclear or no reading) and how far clarity moves (median, 90th percentile; and the
# 90th percentile apart for clear and unclear originals). Copies whose expected pitch leaves
# 20..250 Hz are left out. Lists the worst misses and flips.
#
#   bash scripts/analysis_speed_check.sh [--tool PATH] [--list N] DIR|FILE...
#
# TOOL defaults to build/test/bin/tarvik-tune. Needs sox with its format libraries.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tool="$here/build/test/bin/tarvik-tune"
list=15
while [[ $# -gt 0 ]]; do
    case "$1" in
        --tool) tool="$(realpath "$2")"; shift 2 ;;
        --list) list="$2"; shift 2 ;;
        *) break ;;
    esac
done
if [[ $# -eq 0 ]]; then
    echo "usage: $0 [--tool PATH] [--list N] DIR|FILE..." >&2
    exit 2
fi
[[ -x "$tool" ]] || { echo "no tool at $tool (build tarvik-tune)" >&2; exit 2; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
shifts=(-7 -4 -2 2 4 7)

find -L "$@" -type f \( -iname '*.wav' -o -iname '*.aif' -o -iname '*.aiff' -o -iname '*.flac' -o -iname '*.ogg' \
    -o -iname '*.mp3' \) -print0 | sort -z > "$tmp/originals"

# One folder of copies per shift, named by the original's index so that odd names do no harm.
make_copies() {
    local index="$1" file="$2" tmp="$3" rate
    shift 3
    rate="$(soxi -r "$file" 2> /dev/null)" || return 0
    for s in "$@"; do
        sox -q "$file" -e floating-point -b 32 "$tmp/s$s/$index.wav" speed "${s}00c" rate -v "$rate" 2> /dev/null || true
    done
}
export -f make_copies
for s in "${shifts[@]}"; do mkdir -p "$tmp/s$s"; done
index=0
while IFS= read -r -d '' file; do
    index=$((index + 1))
    printf '%d\0%s\0' "$index" "$file"
done < "$tmp/originals" |
    xargs -0 -n 2 -P "$(nproc)" bash -c 'make_copies "$0" "$1" "'"$tmp"'" '"${shifts[*]}"

"$tool" analyse --json --jobs "$(nproc)" -0 - < "$tmp/originals" > "$tmp/original.json" 2> /dev/null || true
for s in "${shifts[@]}"; do
    "$tool" analyse --json --jobs "$(nproc)" "$tmp/s$s" > "$tmp/copy$s.json" 2> /dev/null || true
done

python3 - "$tmp" "$list" "${shifts[@]}" << 'EOF'
import json, math, os, sys
tmp, listed, shifts = sys.argv[1], int(sys.argv[2]), [int(s) for s in sys.argv[3:]]

def readings(path):
    out = {}
    for line in open(path):
        line = line.strip()
        if not line.startswith('{"file"'):
            continue
        r = json.loads(line)
        out[r["file"]] = (r["hz"] if r.get("found") else 0.0, bool(r.get("clear")), r.get("clarity", 0.0))
    return out

names = open(os.path.join(tmp, "originals"), "rb").read().decode("utf-8", "surrogateescape").split("\0")[:-1]
original = readings(os.path.join(tmp, "original.json"))
copies = {s: readings(os.path.join(tmp, "copy%d.json" % s)) for s in shifts}

misses, flips, compared, beyond, beyondClear, noReading = [], 0, 0, 0, 0, 0
stayedClear, moves, movesOf = 0, [], {True: [], False: []}
worst, flipped = [], []
for i, name in enumerate(names, 1):
    if name not in original:
        continue
    hz, clear, clarity = original[name]
    if hz <= 0.0:
        continue
    for s in shifts:
        expected = hz * 2.0 ** (s / 12.0)
        if expected < 20.0 * 2 ** (25 / 1200) or expected > 250.0 / 2 ** (25 / 1200):
            continue
        copy = copies[s].get(os.path.join(tmp, "s%d" % s, "%d.wav" % i))
        if copy is None:
            continue
        copyHz, copyClear, copyClarity = copy
        compared += 1
        flips += copyClear != clear
        moves.append(abs(copyClarity - clarity))
        movesOf[clear].append(abs(copyClarity - clarity))
        if copyClear != clear:
            flipped.append((abs(copyClarity - clarity), s, name, clarity, copyClarity))
        if not clear:
            continue
        miss = 1200.0 * math.log2(copyHz / expected) if copyHz > 0.0 else float("inf")
        noReading += copyHz <= 0.0
        stayedClear += copyClear
        misses.append(abs(miss))
        if abs(miss) > 25.0:
            beyond += 1
            beyondClear += copyClear
        worst.append((abs(miss), s, name, hz, copyHz, copyClear))

def percentile(values, share):
    if not values:
        return float("nan")
    v = sorted(values)
    return v[min(len(v) - 1, int(math.ceil(share * len(v))) - 1)]

clearOriginals = sum(1 for n in names if n in original and original[n][0] > 0 and original[n][1])
print("files %d, with a reading %d, clear %d" % (len(names), sum(1 for n in names if n in original and original[n][0] > 0), clearOriginals))
finite = [m if math.isfinite(m) else 9999.0 for m in misses]
print("clear originals: %d copies; miss median %.1f c, 90th percentile %.1f c, max %s; beyond 25 c: %d (%d clear both times, %d no reading)"
      % (len(misses), percentile(finite, 0.5), percentile(finite, 0.9),
         "%.1f c" % max(finite) if finite and max(finite) < 9999 else ("none" if not finite else "no reading"), beyond, beyondClear, noReading))
print("clear originals stay clear on %d of %d copies (%.1f %%)" % (stayedClear, len(misses), 100.0 * stayedClear / max(1, len(misses))))
print("verdict flips: %d of %d copies (%.1f %%); clarity moves: median %.3f, 90th percentile %.3f"
      % (flips, compared, 100.0 * flips / max(1, compared), percentile(moves, 0.5), percentile(moves, 0.9)))
print("clarity moves, 90th percentile: %.3f on %d copies of clear originals, %.3f on %d of unclear ones"
      % (percentile(movesOf[True], 0.9), len(movesOf[True]), percentile(movesOf[False], 0.9), len(movesOf[False])))
worst.sort(reverse=True)
for miss, s, name, hz, copyHz, copyClear in worst[:listed]:
    if miss <= 3.0:
        break
    print("  %+3d st  %-8s  %7.2f Hz -> %7.2f Hz%s  %s" % (s, "%.1f c" % miss if math.isfinite(miss) else "none", hz, copyHz, "" if copyClear else " ?", name))
flipped.sort(reverse=True)
for _, s, name, clarity, copyClarity in flipped[:listed]:
    print("  flip %+3d st  clarity %.2f -> %.2f  %s" % (s, clarity, copyClarity, name))
EOF

#!/usr/bin/env bash
# The dominance check, apart from the analysis: for each audio file under each DIR (or each FILE),
# the share of its body's 20..250 Hz energy within a semitone of the peak of its body's spectrum
# (tarvik_dominance_check), against what the tool reads. Lists the files whose share is half or
# more (one dominant peak) that read unclear or more than 25 cents from the peak, then a summary.
#
#   bash scripts/dominance_check.sh [--tool PATH] [--check PATH] [--all] DIR|FILE...
#
# --all lists every file. Needs sox.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tool="$here/build/test/bin/tarvik-tune"
check="$here/build/test/tools/tarvik_dominance_check"
all=0
while [[ $# -gt 0 ]]; do
    case "$1" in
        --tool) tool="$(realpath "$2")"; shift 2 ;;
        --check) check="$(realpath "$2")"; shift 2 ;;
        --all) all=1; shift ;;
        *) break ;;
    esac
done
[[ $# -gt 0 ]] || { echo "usage: $0 [--tool PATH] [--check PATH] [--all] DIR|FILE..." >&2; exit 2; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
find -L "$@" -type f \( -iname '*.wav' -o -iname '*.aif' -o -iname '*.aiff' -o -iname '*.flac' -o -iname '*.ogg' \
    -o -iname '*.mp3' \) -print0 | sort -z > "$tmp/files"
while IFS= read -r -d '' file; do
    peak="$( (sox -q "$file" -t f32 -c 1 -r 4000 - trim 0 2 2> /dev/null || true) | "$check")"
    printf '%s\t%s\n' "$peak" "$file"
done < "$tmp/files" > "$tmp/peaks"
"$tool" analyse --json -0 - < "$tmp/files" > "$tmp/readings.json" 2> /dev/null || true
python3 - "$tmp" "$all" << 'PY'
import json, math, sys
tmp, everything = sys.argv[1], sys.argv[2] == "1"
readings = {}
for line in open(tmp + "/readings.json"):
    if line.startswith('{"file"'):
        r = json.loads(line)
        readings[r["file"]] = r
dominant = listed = 0
for line in open(tmp + "/peaks"):
    numbers, name = line.rstrip("\n").split("\t", 1)
    values = [float(v) for v in numbers.split()] + [0.0, 0.0]
    peak, share = values[0], values[1]
    r = readings.get(name, {})
    hz, clear = (r.get("hz", 0.0) if r.get("found") else 0.0), bool(r.get("clear"))
    off = 1200.0 * math.log2(hz / peak) if hz > 0 and peak > 0 else float("nan")
    one = share >= 0.5
    dominant += one
    bad = one and (not clear or not abs(off) <= 25.0)
    listed += bad
    if bad or everything:
        print("%s share %.2f  peak %7.2f Hz  read %7.2f Hz %s  %s  clarity %.2f  %s%s" % (
            "!" if bad else " ", share, peak, hz, ("%+6.1f c" % off) if math.isfinite(off) else "   --   ",
            "clear" if clear else "?    ", r.get("clarity", 0.0), name, ("  (" + r["reason"] + ")") if r.get("reason") else ""))
print("one dominant peak: %d files; of those unclear or more than 25 c from the peak: %d" % (dominant, listed))
PY

#!/usr/bin/env bash
# Makes the small seed corpora of the fuzzers under tests/fuzz/corpus. Sample seeds are tiny
# files in each accepted format, prefixed with the byte that selects their extension in the
# fuzzer (the order of the accepted extensions: wav aiff aif flac mp3 ogg). Needs sox, flac,
# lame and oggenc (vorbis-tools).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/tests/fuzz/corpus"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out/sample" "$out/state"

sox -n -r 8000 -c 1 -b 16 "$tmp/mono.wav" synth 0.06 sine 55 gain -6
sox -n -r 8000 -c 2 -b 24 "$tmp/stereo.wav" synth 0.03 sine 110 gain -6
sox "$tmp/mono.wav" "$tmp/mono.aiff"
flac --silent -f -o "$tmp/mono.flac" "$tmp/mono.wav"
lame --quiet -b 32 "$tmp/mono.wav" "$tmp/mono.mp3"
oggenc --quiet -q 0 -o "$tmp/mono.ogg" "$tmp/mono.wav"

seed() { { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$out/sample/$3"; }
seed 0 "$tmp/mono.wav" wav-mono
seed 0 "$tmp/stereo.wav" wav-stereo24
seed 1 "$tmp/mono.aiff" aiff
seed 3 "$tmp/mono.flac" flac
seed 4 "$tmp/mono.mp3" mp3
seed 5 "$tmp/mono.ogg" ogg

# A state as a host saves it: magic, length, the parameter tree's XML and a final zero.
xml='<?xml version="1.0" encoding="UTF-8"?>
<TarvikTuner><PARAM id="attack" value="0.01"/><PARAM id="decay" value="0.1"/><PARAM id="sustain" value="0.8"/><PARAM id="release" value="0.5"/><PARAM id="drive" value="0.0"/><PARAM id="gain" value="0.0"/><PARAM id="finetune" value="0.0"/><PARAM id="rootoverride" value="-1.0"/><PARAM id="targetkey" value="9.0"/><PARAM id="targetoctave" value="1.0"/></TarvikTuner>'
state_seed() {
    local len=${#2}
    { printf 'VC2!'; printf "\\x$(printf %02x $((len & 255)))\\x$(printf %02x $(((len >> 8) & 255)))\\x00\\x00"; printf '%s' "$2"; printf '\x00'; } > "$out/state/$1"
}
state_seed default "$xml"
# Values no host writes but a damaged or hand-made project holds: each must leave its
# parameter at the default, never NaN or inf on the bus.
state_seed nan '<TarvikTuner><PARAM id="gain" value="nan"/><PARAM id="attack" value="-nan"/></TarvikTuner>'
state_seed inf '<TarvikTuner><PARAM id="sustain" value="inf"/><PARAM id="decay" value="-inf"/></TarvikTuner>'
state_seed huge '<TarvikTuner><PARAM id="finetune" value="1e30"/><PARAM id="release" value="1e999"/><PARAM id="drive" value="-3.4e38"/></TarvikTuner>'
state_seed long-exponent '<TarvikTuner><PARAM id="gain" value="1e99999999999"/><PARAM id="targetkey" value="1999999999999999999999"/></TarvikTuner>'
ls -l "$out/sample" "$out/state"

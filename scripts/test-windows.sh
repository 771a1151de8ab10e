#!/usr/bin/env bash
# The Windows build, checked under Wine on a private Xvfb display:
#   1. tarvik-tune.exe against the Linux tool: the demo and a small generated set in all five
#      formats (a UTF-8 name among them, found through a Windows wildcard): roots equal to
#      0.01 Hz, tuned files byte-identical, the same exit codes; a second run into the same
#      --out and a run in place twice, with --skip-existing and --force;
#   2. a small JUCE host of ours, cross-built, loads TarvikTuner.vst3: instrument, the ten
#      parameters, finite silence with no sample, state byte for byte, editor at 880 x 720;
#   3. the unit tests of the shared code, cross-built with GoogleTest;
#   4. the Standalone: its window appears with the logo (screenshot kept as
#      build/windows/standalone-wine.png) and it closes cleanly.
# Needs the Linux tool (build/test, made by scripts/test.sh before this runs); builds the
# Windows programs with scripts/build-windows.sh --with-tests.
#
# Usage: test-windows.sh [CHECK...]   CHECK is tool, host, units or standalone; all by default.
# TARVIK_WINDOWS_BUILT=1 uses build/windows as it is, without building.
set -Eeuo pipefail
# Whatever fails says what it was: a check that dies without a word cannot be told from a flake.
trap 'status=$?; echo "FAIL: test-windows.sh line $LINENO: \"$BASH_COMMAND\" exited with status $status"' ERR
cd "$(dirname "$0")/.."

checks=("$@")
((${#checks[@]})) || checks=(tool host units standalone)
wanted() { [[ " ${checks[*]} " == *" $1 "* ]]; }
step() { echo; echo "=== windows: $* ($(date +%T))"; }

if [[ "${TARVIK_WINDOWS_BUILT:-0}" != 1 ]]; then
    step "cross build"
    bash scripts/build-windows.sh --with-tests
fi
out=build/windows
tree=$out/cmake
linux_tool=build/test/bin/tarvik-tune
if [[ ! -x "$linux_tool" ]]; then
    cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build build/test --target tarvik-tune
fi

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    # Only what this script started: Wine's server for our prefix, then our Xvfb.
    wineserver -k 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# One private display for every check; Xvfb writes its number to fd 3 once it is ready.
for n in $(seq 150 199); do
    [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] && continue
    Xvfb ":$n" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do [[ -s "$work/display" ]] && break; kill -0 "$xvfb_pid" 2>/dev/null || break; sleep 0.1; done
    [[ -s "$work/display" ]] && break
    kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; xvfb_pid=
done
[[ -s "$work/display" ]] || { echo "FAIL: no Xvfb display"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# A Wine prefix of this build's own, made once per build folder; no Mono or Gecko prompts.
# No audio driver either, as in the Linux Standalone check: on a machine without a sound card
# Wine's ALSA driver keeps a thread that holds up the Standalone's exit until the server
# kills it, whereas with no driver the program opens no device and exits at once.
export WINEPREFIX="$PWD/$out/wine" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d"
step "wine prefix"
wine --version 2>/dev/null
wine wineboot --init > /dev/null 2>&1
wineserver -w

# A Linux path as Wine's Windows programs see it (this machine's root is drive Z:).
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
wine_run() { wine "$@" 2>>"$work/wine.log"; }

check_tool() {
step "1. tarvik-tune.exe against the Linux tool"
set_dir="$work/set"
mkdir -p "$set_dir"
cp resources/demo/808_demo.wav "$set_dir/808_demo.wav"
cp tests/fixtures/sine_a1.mp3 "$set_dir/sine_a1.mp3"
# Decaying tones at known pitches, one per format, and a name that is not ASCII.
sox -n -r 44100 -c 1 -b 16 "$set_dir/kick_f1.wav" synth 0.8 sine 43.65 fade l 0 0.8 0.7
sox -n -r 48000 -c 1 -b 24 "$set_dir/sub_c2.aiff" synth 1.0 sine 65.41 fade l 0 1.0 0.9
sox -n -r 44100 -c 2 -b 16 "$set_dir/bass_g1.flac" synth 1.0 sine 49.0 fade l 0 1.0 0.9
sox -n -r 44100 -c 1 "$set_dir/low_d2.ogg" synth 1.0 sine 73.42 fade l 0 1.0 0.9
sox -n -r 96000 -c 1 -e floating-point -b 32 "$set_dir/Bäss_ñ€.wav" synth 0.6 sine 51.91 fade l 0 0.6 0.5
ls "$set_dir"

tool_windows=$(winpath "$out/tarvik-tune.exe")
"$linux_tool" analyse --json "$set_dir"/* > "$work/linux-analyse.jsonl"
# The wildcard goes to the program unexpanded, as a Windows shell passes it.
wine_run "$tool_windows" analyse --json "$(winpath "$set_dir")\\*" > "$work/windows-analyse.jsonl"
python3 tests/windows/compare_tool_runs.py "$work/linux-analyse.jsonl" "$work/windows-analyse.jsonl" file

"$linux_tool" tune --to A1 --fine --force --json --out "$work/tuned-linux" "$set_dir" > "$work/linux-tune.jsonl"
wine_run "$tool_windows" tune --to A1 --fine --force --json --out "$(winpath "$work/tuned-windows")" \
    "$(winpath "$set_dir")" > "$work/windows-tune.jsonl"
python3 tests/windows/compare_tool_runs.py "$work/linux-tune.jsonl" "$work/windows-tune.jsonl" input
(cd "$work/tuned-linux" && find . -type f | sort) > "$work/linux-files"
(cd "$work/tuned-windows" && find . -type f | sort) > "$work/windows-files"
diff "$work/linux-files" "$work/windows-files"
while read -r f; do
    if [[ "$f" == ./low_d2_* ]]; then
        # Ogg Vorbis decodes to floats, and Debian's libvorbis and ours cross-built with the
        # same flags still differ in the last bits (libm): the same file but for samples a few
        # steps of the 24th bit apart (4 steps is -132 dB).
        difference=$(python3 tests/windows/wav_difference.py "$work/tuned-linux/$f" "$work/tuned-windows/$f" 4)
        echo "  $f (from Ogg Vorbis): $difference"
        continue
    fi
    cmp "$work/tuned-linux/$f" "$work/tuned-windows/$f"
    echo "  $f: $(stat -c %s "$work/tuned-linux/$f") bytes, identical"
done < "$work/linux-files"

# A second run into the existing --out: --skip-existing writes nothing and exits 0, --force
# writes every file again; and run in place twice, the first run's outputs inside the scanned
# tree are its own (skipped), never inputs that an output would overwrite.
wine_run "$tool_windows" tune --to A1 --skip-existing --json --out "$(winpath "$work/tuned-windows")" \
    "$(winpath "$set_dir")" > "$work/windows-again.jsonl" || true # the counts below say what went wrong
python3 tests/windows/check_summary.py "$work/windows-again.jsonl" written=0 failed=0
wine_run "$tool_windows" tune --to A1 --force --json --out "$(winpath "$work/tuned-windows")" \
    "$(winpath "$set_dir")" > "$work/windows-forced.jsonl" || true
python3 tests/windows/check_summary.py "$work/windows-forced.jsonl" written="$(wc -l < "$work/linux-files")" failed=0
cp -R "$set_dir" "$work/in-place"
for run in first again; do
    status=0
    (cd "$work/in-place" && wine "$tool_windows" tune --to A1 --skip-existing --json . 2>>"$work/wine.log") \
        > "$work/in-place-$run.jsonl" || status=$?
    ((status == 0)) || { echo "FAIL: tune in place ($run run) exited $status"; tail -n 5 "$work/in-place-$run.jsonl"; exit 1; }
done
python3 tests/windows/check_summary.py "$work/in-place-again.jsonl" written=0 failed=0
echo "  a second run into --out and in place: nothing written again with --skip-existing, all with --force"

# Human output names the UTF-8 file as it is.
wine_run "$tool_windows" analyse "$(winpath "$set_dir/Bäss_ñ€.wav")" | tr -d '\r' | tee "$work/human.txt"
grep -q "Bäss_ñ€.wav" "$work/human.txt"

exit_code() { local status=0; "$@" > /dev/null 2>&1 || status=$?; echo "$status"; }
same_exit_code() {
    local what=$1 linux=$2 windows=$3
    echo "  exit status, $what: Linux $linux, Windows $windows"
    [[ "$linux" == "$windows" ]]
}
same_exit_code "a file that is not there" "$(exit_code "$linux_tool" analyse "$set_dir/missing.wav")" \
    "$(exit_code wine "$tool_windows" analyse "$(winpath "$set_dir/missing.wav")")"
same_exit_code "a note that is none" "$(exit_code "$linux_tool" tune --to H9 "$set_dir")" \
    "$(exit_code wine "$tool_windows" tune --to H9 "$(winpath "$set_dir")")"
same_exit_code "the demo" "$(exit_code "$linux_tool" analyse resources/demo/808_demo.wav)" \
    "$(exit_code wine "$tool_windows" analyse "$(winpath resources/demo/808_demo.wav)")"

}

check_host() {
step "2. the VST3 in a cross-built JUCE host"
wine_run "$(winpath "$tree/tests/host/tarvik_host_tests_artefacts/Release/tarvik_host_tests.exe")" \
    --gtest_filter='Formats/HostedPlugin.IsAnInstrument*:Formats/HostedPlugin.ExposesTheTenParameters*:Formats/HostedPlugin.StateRoundTrips*:Formats/HostedPlugin.RendersBlocksWithMidi*:Formats/HostedPlugin.AbuseEveryRateAndBlockSize*:Formats/HostedPlugin.AbuseStateOfEveryParameter*:Formats/HostedPlugin.OpensItsEditor*' \
    | tr -d '\r'

}

check_units() {
step "3. unit tests of the core, the plug-in and the tool's plan"
local status=0 program
: > "$work/unit.log"
for program in core/tarvik_core_tests plugin/tarvik_plugin_tests cli/tarvik_cli_tests; do
    (cd "$tree/tests/$(dirname "$program")" && wine "$(winpath "$(basename "$program").exe")" 2>>"$work/wine.log") \
        > "$work/unit.raw" || status=$?
    tr -d '\r' < "$work/unit.raw" >> "$work/unit.log"
    ((status == 0)) || break
done
# The summary, and each skipped test with its reason.
grep -E '^\[  (PASSED|FAILED|SKIPPED) |^\[==========\]|Skipped|^\[  FAILED  \]' -B1 "$work/unit.log" | grep -v '^\[ RUN\|^--$' || true
((status == 0)) || { tail -n 60 "$work/unit.log"; exit 1; }
echo "  the tool's plan (TuningPlan, FileIdentity, TunedFileInput) runs here; not built for Windows: the tests"
echo "  that run the tool (CliTests, CliPlotTests, CliLibraryTests, CliSafetyTests) through fork and exec with POSIX"
echo "  file features (check 1 runs the Windows tool itself), and the MP3 tests, which encode with lame."

}

check_standalone() {
step "4. the Standalone under Wine and Xvfb"
bash tests/windows/standalone_wine.sh "$out/TarvikTuner.exe" "$out/standalone-wine.png"
}

for check in tool host units standalone; do
    # Not "wanted && check": errexit would not apply inside the check then.
    if wanted "$check"; then "check_$check"; fi
done

step "windows checks passed"

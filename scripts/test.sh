#!/usr/bin/env bash
# Builds and runs the tests, in stages:
#   quick       the formatting and dependency checks, then the core and tool tests (a few minutes)
#   main        every test program of the main build: core, plug-in and window, tool, host-level
#   sanitizers  address with undefined behaviour over every test program, thread over the
#               concurrency tests, real-time over the audio callback
#   fuzz        the fuzzers' regressions, then a bounded run of each (TARVIK_FUZZ_SECONDS, 60)
#   windows     the Windows cross build checked under Wine
#   all         main, sanitizers, fuzz and windows (the default, and what CI runs)
# Usage: test.sh [STAGE...]
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
((${#stages[@]})) || stages=(all)
for stage in "${stages[@]}"; do
    case "$stage" in
        quick | main | sanitizers | fuzz | windows | all) ;;
        *) echo "test.sh: unknown stage '$stage' (quick, main, sanitizers, fuzz, windows, all)" >&2; exit 2 ;;
    esac
done

bash scripts/setup-tests.sh
source scripts/compiler-cache.sh
jobs=$(nproc)
fuzz_seconds="${TARVIK_FUZZ_SECONDS:-60}"
symbolizer=/usr/bin/llvm-symbolizer-22
[[ -x "$symbolizer" ]] || symbolizer="$(command -v llvm-symbolizer || true)"
# Undefined behaviour halts the tests and the fuzzers alike, so a report is a failure; the
# suppressions name only calls into JUCE.
ubsan_options="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/ubsan.supp:external_symbolizer_path=$symbolizer"

step() { echo; echo "=== $* ($(date +%T))"; }

run_quick() {
    step "formatting and dependency rules"
    bash scripts/format.sh --check
    sh tests/check_layout.sh .
    step "core and tool tests"
    cmake --preset test > /dev/null
    cmake --build build/test --target tarvik_core_tests tarvik_cli_tests tarvik-tune
    ctest --test-dir build/test --output-on-failure -j "$jobs" -L '^(core|cli)$'
}

run_main() {
    step "formatting and dependency rules"
    bash scripts/format.sh --check
    sh tests/check_layout.sh .
    step "main build and tests"
    cmake --preset test > /dev/null
    cmake --build build/test
    ctest --test-dir build/test --output-on-failure -j "$jobs"
}

run_sanitizers() {
    step "address and undefined-behaviour sanitizers over every test program"
    cmake --preset address > /dev/null
    cmake --build build/san-address --target tarvik_core_tests tarvik_plugin_tests tarvik_cli_tests tarvik-tune
    local program
    for program in core/tarvik_core_tests plugin/tarvik_plugin_tests cli/tarvik_cli_tests; do
        ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:external_symbolizer_path=$symbolizer" \
        UBSAN_OPTIONS="$ubsan_options" \
            "build/san-address/tests/$program"
    done

    step "thread sanitizer over the concurrency tests"
    cmake --preset thread > /dev/null
    cmake --build build/san-thread --target tarvik_plugin_tests
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:external_symbolizer_path=$symbolizer" \
        build/san-thread/tests/plugin/tarvik_plugin_tests --gtest_filter='*Concurrency*:RealtimeSafety*'

    step "real-time sanitizer over the audio callback"
    cmake --preset realtime > /dev/null
    cmake --build build/san-realtime --target tarvik_plugin_tests
    RTSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tests/rtsan.supp:external_symbolizer_path=$symbolizer" \
        build/san-realtime/tests/plugin/tarvik_plugin_tests --gtest_filter='RealtimeSafety*'
}

run_fuzz() {
    step "fuzzers, ${fuzz_seconds}s each"
    cmake --preset address > /dev/null
    cmake --build build/san-address --target fuzz_state fuzz_sample_file
    local target corpus work regressions dictionary
    for target in state sample_file; do
        corpus="tests/fuzz/corpus/${target%_file}"
        work="build/san-address/fuzz-$target"
        rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
        regressions=(tests/fuzz/regressions/"${target%_file}"/*)
        dictionary=()
        [[ -e "tests/fuzz/${target%_file}.dict" ]] && dictionary=(-dict="tests/fuzz/${target%_file}.dict")
        # The regressions run once as they are, then seed the fuzzing with the rest of the corpus:
        # their sizes are what lets the mutators build chunks as large as the faults they hold.
        if [[ -e "${regressions[0]}" ]]; then
            UBSAN_OPTIONS="$ubsan_options" "build/san-address/tests/fuzz/fuzz_$target" "${regressions[@]}"
        fi
        ASAN_OPTIONS="detect_leaks=0:external_symbolizer_path=$symbolizer" UBSAN_OPTIONS="$ubsan_options" \
            "build/san-address/tests/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=10 \
            -rss_limit_mb=4096 -artifact_prefix="$work/artifacts/" "${dictionary[@]}" "$work/corpus" "$corpus" \
            "tests/fuzz/regressions/${target%_file}"
    done
}

run_windows() {
    step "Windows build under Wine"
    bash scripts/test-windows.sh
}

for stage in "${stages[@]}"; do
    case "$stage" in
        all) run_main; run_sanitizers; run_fuzz; run_windows ;;
        *) "run_$stage" ;;
    esac
done

step "all tests passed: ${stages[*]}"

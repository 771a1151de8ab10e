#!/usr/bin/env bash
# Builds the plug-in, the tool and the tests, and runs the whole test suite: the main build
# (unit, window, tool and host-level tests), then the sanitizer builds (address with undefined
# behaviour over every test, thread over the concurrency tests, real-time over the audio
# callback) and a bounded run of each fuzzer; last, the Windows cross build checked under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/compiler-cache.sh
jobs=$(nproc)
fuzz_seconds="${TARVIK_FUZZ_SECONDS:-60}"
symbolizer=/usr/bin/llvm-symbolizer-22
[[ -x "$symbolizer" ]] || symbolizer="$(command -v llvm-symbolizer || true)"

step() { echo; echo "=== $* ($(date +%T))"; }

step "main build and tests"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$jobs"

sanitizer_build() {
    local name="$1"; shift
    cmake -S . -B "build/san-$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 -DTARVIK_SANITIZER="$name" \
        -DTARVIK_BUILD_BENCHMARKS=OFF -DTARVIK_BUILD_HOST_TESTS=OFF "$@" > /dev/null
}

step "address and undefined-behaviour sanitizers, with the fuzzers"
sanitizer_build address -DTARVIK_BUILD_FUZZERS=ON
cmake --build build/san-address --target tarvik_tests fuzz_state fuzz_sample_file
# Undefined behaviour halts the tests and the fuzzers alike, so a report is a failure.
ubsan_options="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/ubsan.supp:external_symbolizer_path=$symbolizer"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:external_symbolizer_path=$symbolizer" \
UBSAN_OPTIONS="$ubsan_options" \
    build/san-address/tests/tarvik_tests

step "fuzzers, ${fuzz_seconds}s each"
for target in state sample_file; do
    corpus="tests/fuzz/corpus/${target%_file}"
    work="build/san-address/fuzz-$target"
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
    regressions=(tests/fuzz/regressions/"${target%_file}"/*)
    dictionary=()
    [[ -e "tests/fuzz/${target%_file}.dict" ]] && dictionary=(-dict="tests/fuzz/${target%_file}.dict")
    if [[ -e "${regressions[0]}" ]]; then
        UBSAN_OPTIONS="$ubsan_options" "build/san-address/tests/fuzz/fuzz_$target" "${regressions[@]}"
    fi
    ASAN_OPTIONS="detect_leaks=0:external_symbolizer_path=$symbolizer" UBSAN_OPTIONS="$ubsan_options" \
        "build/san-address/tests/fuzz/fuzz_$target" -max_total_time="$fuzz_seconds" -timeout=10 \
        -rss_limit_mb=4096 -artifact_prefix="$work/artifacts/" "${dictionary[@]}" "$work/corpus" "$corpus"
done

step "thread sanitizer over the concurrency tests"
sanitizer_build thread
cmake --build build/san-thread --target tarvik_tests
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:external_symbolizer_path=$symbolizer" \
    build/san-thread/tests/tarvik_tests --gtest_filter='*Concurrency*:RealtimeSafety*'

step "real-time sanitizer over the audio callback"
sanitizer_build realtime
cmake --build build/san-realtime --target tarvik_tests
RTSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tests/rtsan.supp:external_symbolizer_path=$symbolizer" \
    build/san-realtime/tests/tarvik_tests --gtest_filter='RealtimeSafety*'

step "Windows build under Wine"
bash scripts/test-windows.sh

step "all tests passed"

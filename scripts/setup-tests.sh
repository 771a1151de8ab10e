#!/usr/bin/env bash
# Installs what scripts/test.sh needs beyond the build's own packages (scripts/setup.sh, run
# first): the test and benchmark libraries, the tools that make and check fixtures, the
# display, input and screen tools of the window and host tests, clang and llvm for the
# sanitizers and fuzzers, and clang-format for the formatting check. The Windows stage adds its
# own (scripts/setup-windows.sh: mingw-w64, Wine). Safe to run any number of times: apt-get
# runs only when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
packages=(
    # GoogleTest and Google Benchmark
    libgtest-dev libbenchmark-dev
    # fixtures in every format, and their checks
    sox lame vorbis-tools flac
    # the Standalone under Xvfb, read back from the screen; the LV2 bundle read by lilv
    xvfb xauth x11-apps x11-utils netpbm lilv-utils
    # files dragged in and out of the window through a GTK peer
    xdotool python3-gi gir1.2-gtk-3.0
    # the sanitizers and the fuzzers
    clang-22 libclang-rt-22-dev llvm-22
    clang-format
)
bash scripts/install-packages.sh "${packages[@]}"

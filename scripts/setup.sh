#!/usr/bin/env bash
# Installs the Debian packages that scripts/build.sh needs to build TarvikTuner in Release (the
# plug-ins, the Standalone and tarvik-tune), and no more: what only the tests use comes with
# scripts/setup-tests.sh. Safe to run any number of times: apt-get runs only when something
# is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    # the compiler, CMake with Ninja, pkg-config for the libraries below, the compiler cache
    build-essential cmake ninja-build pkg-config ccache
    # JUCE 7 (its CMake config, modules and LV2 helper; it brings the GUI and ALSA headers)
    juce-modules-source
    # what CMake asks pkg-config for: the codecs, PNG and JPEG of JUCE's graphics, zlib, and
    # libsoxr for the tool's band-limited render
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libsoxr-dev
)
bash scripts/install-packages.sh "${packages[@]}"

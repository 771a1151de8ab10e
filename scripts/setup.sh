#!/usr/bin/env bash
# Installs every Debian package that building, running and testing TarvikTuner need.
# Safe to run any number of times: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source libflac-dev libvorbis-dev libogg-dev zlib1g-dev libsoxr-dev
    libgtest-dev libbenchmark-dev
    sox lame vorbis-tools flac
    xvfb xauth x11-apps x11-utils netpbm lilv-utils
    xdotool python3-gi gir1.2-gtk-3.0
    clang-22 libclang-rt-22-dev llvm-22
    clang-format
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

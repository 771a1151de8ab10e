#!/usr/bin/env bash
# Cross-builds TarvikTuner for Windows x86-64 with Debian's mingw-w64 (posix threads) into
# build/windows/: the VST3 bundle, the Standalone TarvikTuner.exe, tarvik-tune.exe and the zip
# TarvikTuner-<version>-windows-x64.zip that holds them with the licence texts and an install
# note. Every binary carries its C++ runtime: nothing beyond Windows' own DLLs is needed.
#
# Usage: build-windows.sh [--with-tests]   (--with-tests also builds the programs that
# scripts/test-windows.sh runs under Wine: the unit tests and a small VST3 host)
set -euo pipefail
cd "$(dirname "$0")/.."

with_tests=0
[[ "${1:-}" == "--with-tests" ]] && with_tests=1

deps=$(bash scripts/setup-windows.sh)
export TARVIK_WINDOWS_DEPS="$deps"
source scripts/compiler-cache.sh

out=build/windows
tree="$out/cmake"
cmake --preset windows \
    -DTARVIK_BUILD_TESTS="$((with_tests ? 1 : 0))" -DTARVIK_BUILD_HOST_TESTS="$((with_tests ? 1 : 0))" > /dev/null
cmake --build "$tree" --target TarvikTuner_VST3 TarvikTuner_Standalone tarvik-tune
if ((with_tests)); then
    cmake --build "$tree" --target tarvik_core_tests tarvik_plugin_tests tarvik_cli_tests tarvik_host_tests
fi

artefacts="$tree/TarvikTuner_artefacts/Release"
rm -rf "$out/TarvikTuner.vst3"
cp -R "$artefacts/VST3/TarvikTuner.vst3" "$out/"
cp "$artefacts/Standalone/TarvikTuner.exe" "$tree/bin/tarvik-tune.exe" "$out/"

# Windows' own DLLs only: the GCC runtime and winpthread must be linked in.
allowed='^(KERNEL32|USER32|GDI32|SHELL32|ADVAPI32|OLE32|OLEAUT32|COMDLG32|COMCTL32|IMM32|SHLWAPI|VERSION|WININET|WINMM|WS2_32|WSOCK32|RPCRT4|DXGI|D2D1|DWRITE|OPENGL32|UUID|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'
for binary in "$out/TarvikTuner.vst3/Contents/x86_64-win/TarvikTuner.vst3" "$out/TarvikTuner.exe" "$out/tarvik-tune.exe"; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | sort -u)
    echo "$(basename "$binary"): $(echo $dlls)"
    if grep -Eviq "$allowed" <<<"$dlls"; then
        echo "error: $binary needs a DLL that Windows does not have: $(grep -Evi "$allowed" <<<"$dlls" | tr '\n' ' ')" >&2
        exit 1
    fi
done

version=$(sed -n 's/^project(TarvikTuner VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip_name="TarvikTuner-$version-windows-x64.zip"
stage="$out/zip/TarvikTuner-$version-windows-x64"
rm -rf "$out/zip" "$out/$zip_name"
mkdir -p "$stage"
cp -R "$out/TarvikTuner.vst3" "$out/TarvikTuner.exe" "$out/tarvik-tune.exe" "$stage/"
cp LICENSE "$stage/LICENSE.txt"
cp resources/windows/INSTALL.txt "$stage/INSTALL.txt"
# The licences of what is built into the programs: JUCE (with the VST3 SDK), the codecs, PNG,
# zlib, the mingw-w64 runtime and winpthread, GCC's runtime libraries, and the embedded font.
mkdir -p "$stage/licences"
for package in juce-modules-source libflac-dev libogg-dev libvorbis-dev libpng-dev libz-mingw-w64-dev \
        mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-posix-runtime; do
    cp "/usr/share/doc/$package/copyright" "$stage/licences/${package%-dev}.txt"
done
cp resources/GUST-FONT-LICENSE.txt "$stage/licences/"
(cd "$out/zip" && zip -q -r -X "../$zip_name" "$(basename "$stage")")
rm -rf "$out/zip"
echo
echo "Windows zip:           $out/$zip_name ($(du -k "$out/$zip_name" | cut -f1) KiB)"
echo "  tarvik-tune.exe:     $(basename "$stage")\\tarvik-tune.exe in the zip (here: $out/tarvik-tune.exe);"
echo "                       it runs from there, or from any folder on PATH (INSTALL.txt says how)"
echo "  Standalone:          $(basename "$stage")\\TarvikTuner.exe"
echo "  VST3:                $(basename "$stage")\\TarvikTuner.vst3, to C:\\Program Files\\Common Files\\VST3"

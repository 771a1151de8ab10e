#!/usr/bin/env bash
# Builds everything in Release, installs for the current user the VST3 (~/.vst3), the LV2
# (~/.lv2) and tarvik-tune (~/.local/bin), says where each went and how to put ~/.local/bin on
# PATH where it is not, and runs the installed tarvik-tune on the demo 808.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/compiler-cache.sh

cmake --preset release
cmake --build build/release

artefacts=build/release/TarvikTuner_artefacts/Release
bin="$HOME/.local/bin"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$bin"
rm -rf "$HOME/.vst3/TarvikTuner.vst3" "$HOME/.lv2/TarvikTuner.lv2"
cp -R "$artefacts/VST3/TarvikTuner.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/TarvikTuner.lv2" "$HOME/.lv2/"
install -m 755 build/release/bin/tarvik-tune "$bin/tarvik-tune"

echo
echo "VST3 installed:        $HOME/.vst3/TarvikTuner.vst3"
echo "LV2 installed:         $HOME/.lv2/TarvikTuner.lv2"
echo "tarvik-tune installed: $bin/tarvik-tune"
echo "Standalone:            $PWD/$artefacts/Standalone/TarvikTuner"
echo

# Where the folder is missing from PATH: bash reads the first of these files that exists when
# a login shell starts (Debian's default ~/.profile adds ~/.local/bin when it exists, root's
# does not).
login_file="$HOME/.profile"
for f in "$HOME/.bash_profile" "$HOME/.bash_login" "$HOME/.profile"; do
    if [[ -e "$f" ]]; then login_file=$f; break; fi
done
case ":$PATH:" in
    *":$bin:"*)
        found=$(command -v tarvik-tune || true)
        if [[ "$found" != "$bin/tarvik-tune" ]]; then
            echo "Note: another tarvik-tune comes first on PATH: $found"
            echo
        fi
        ;;
    *)
        echo "$bin is not on this shell's PATH."
        if grep -qs '\.local/bin' "$login_file"; then
            echo "$login_file adds it in every new login shell; for this shell run:"
        else
            echo "To add it for every new login shell, and for this one:"
            echo "  echo 'export PATH=\"\$HOME/.local/bin:\$PATH\"' >> $(printf '%q' "$login_file")"
        fi
        echo "  export PATH=$(printf '%q' "$bin"):\"\$PATH\""
        echo
        ;;
esac

tool="$bin/tarvik-tune"
demo() {
    echo "\$ tarvik-tune $*"
    "$tool" "$@"
}
demo analyse resources/demo/808_demo.wav
demo tune --to A1 --force --out build/demo resources/demo/808_demo.wav
demo analyse build/demo

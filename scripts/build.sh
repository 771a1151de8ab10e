#!/usr/bin/env bash
# Builds everything in Release, installs the VST3 and LV2 for the current user, and runs
# tarvik-tune on the demo 808.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
source scripts/compiler-cache.sh

cmake --preset release
cmake --build build/release

artefacts=build/release/TarvikTuner_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/TarvikTuner.vst3" "$HOME/.lv2/TarvikTuner.lv2"
cp -R "$artefacts/VST3/TarvikTuner.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/TarvikTuner.lv2" "$HOME/.lv2/"

echo
echo "VST3 installed:       $HOME/.vst3/TarvikTuner.vst3"
echo "LV2 installed:        $HOME/.lv2/TarvikTuner.lv2"
echo "Standalone:           $PWD/$artefacts/Standalone/TarvikTuner"
echo "Command-line tool:    $PWD/build/release/bin/tarvik-tune"
echo

tool=build/release/bin/tarvik-tune
echo "\$ tarvik-tune analyse resources/demo/808_demo.wav"
"$tool" analyse resources/demo/808_demo.wav
echo "\$ tarvik-tune tune --to A1 --fine --force --out build/demo resources/demo/808_demo.wav"
"$tool" tune --to A1 --fine --force --out build/demo resources/demo/808_demo.wav
echo "\$ tarvik-tune analyse build/demo"
"$tool" analyse build/demo

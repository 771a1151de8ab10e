#!/usr/bin/env bash
# Draws the window's states again on purpose: the golden references under tests/plugin/golden/
# that the golden test compares with, and the screenshots in docs/ that the README shows.
# Run it when a change is meant to change what the window shows, then look at every picture
# git lists as changed (a reviewer does too) before committing them with the change.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
cmake --preset test > /dev/null
cmake --build build/test --target tarvik_screenshots
build/test/tests/plugin/tarvik_screenshots --golden tests/plugin/golden
build/test/tests/plugin/tarvik_screenshots docs
rm -f tests/plugin/golden/*.new.png tests/plugin/golden/*.diff.png
git status --short -- tests/plugin/golden docs

#!/usr/bin/env bash
# Formats every C++ file of ours with .clang-format; --check only reports the files that differ
# (and fails), which the test command runs.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ "${1:-}" == "--check" ]]; then
    clang-format --dry-run --Werror "${files[@]}"
    echo "formatting: ${#files[@]} files as .clang-format says"
else
    clang-format -i "${files[@]}"
fi

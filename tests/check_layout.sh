#!/bin/sh
# The dependency rules of CONTRIBUTING.md, read off the sources: core/ includes no GUI module
# (JUCE's audio modules and juce_dsp only) and nothing of brand/, plugin/ or cli/; brand/ nothing of plugin/ or cli/; cli/ nothing of
# plugin/ and no GUI module (the tool has no window); the parts of the analysis
# (core/analysis/detail/) nothing of its front door. Prints each offending line.
root="${1:-.}"
status=0
check() {
    folder="$1"; pattern="$2"
    hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$root/$folder" --include='*.h' --include='*.cpp')
    if [ -n "$hits" ]; then
        echo "$folder/ may not include $pattern:"; echo "$hits"; status=1
    fi
}
check core  'brand/|plugin/|cli/|juce_gui_|juce_graphics|juce_events|juce_audio_processors|juce_audio_utils|BinaryData|BrandFonts'
check brand 'plugin/|cli/|juce_gui_|BinaryData'
check cli   'plugin/|juce_gui_|juce_audio_processors|juce_audio_utils|BinaryData'
check core/analysis/detail 'core/analysis/SampleAnalysis.h'
[ $status -eq 0 ] && echo "dependencies point one way"
exit $status

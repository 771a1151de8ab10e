#!/bin/sh
# Usage: check_lv2_bundle.sh URI BUNDLE (with LV2_PATH pointing at the bundle's folder).
# lilv must list and describe the plug-in without error, and its description must declare
# the ten parameters (JUCE declares them as lv2:Parameter, not as control ports).
set -eu
uri="$1"
bundle="$2"
lv2ls | grep -qx "$uri" || { echo "lv2ls does not list $uri"; exit 1; }
lv2info "$uri" > /dev/null || { echo "lv2info failed"; exit 1; }
grep -q "a lv2:InstrumentPlugin" "$bundle/dsp.ttl" || { echo "not declared as an instrument"; exit 1; }
count=$(grep -c "a lv2:Parameter" "$bundle/dsp.ttl")
[ "$count" -eq 10 ] || { echo "expected 10 lv2:Parameter declarations, found $count"; exit 1; }
for id in attack decay sustain release drive gain finetune rootoverride targetkey targetoctave; do
    grep -q "$id" "$bundle/dsp.ttl" || { echo "parameter $id missing"; exit 1; }
done
echo "LV2 bundle OK: $uri with $count parameters"

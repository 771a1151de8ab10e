#pragma once

#include "plugin/PluginProcessor.h"

#include <cmath>

// What the audio callback publishes after a successful analysis, for window tests and the
// screenshot tool that need a detected root without decoding a file; clear or not.
inline void publishDetected (TarvikTunerAudioProcessor& processor, int note, bool clear = true)
{
    processor.rootNote.store (note);
    processor.rootNoteName.setNote (note);
    processor.rootFrequency.store (440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f));
    processor.pitchFound.store (true);
    processor.pitchClear.store (clear);
    processor.sampleLoaded.store (true);
}

// Arbitrary bytes as a host's saved state: restoring must never crash, and saving afterwards
// must still give a state that restores to the same bytes.

#include "PluginProcessor.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static TarvikTunerAudioProcessor processor;

    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    TarvikTunerAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    fresh.getStateInformation (again);
    if (again != saved)
        std::abort();

    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        if (! (value >= 0.0f && value <= 1.0f))
            std::abort();
    }
    return 0;
}

// Arbitrary bytes as a host's saved state: restoring must never crash, and saving afterwards
// must still give a state that restores to the same bytes.

#include "plugin/PluginProcessor.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Created once and never torn down: the process ends inside libFuzzer, where static
    // destruction order would run JUCE's shutdown after its own statics are gone.
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new TarvikTunerAudioProcessor();
    juce::ignoreUnused (juce);
    auto& processor = *instance;

    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    TarvikTunerAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock again;
    fresh.getStateInformation (again);
    if (again != saved)
    {
        std::fprintf (stderr, "state changed on a second round trip:\n%s\n---\n%s\n",
                      juce::String::fromUTF8 ((const char*) saved.getData() + 8, (int) saved.getSize() - 8).toRawUTF8(),
                      juce::String::fromUTF8 ((const char*) again.getData() + 8, (int) again.getSize() - 8).toRawUTF8());
        std::abort();
    }

    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        if (! (value >= 0.0f && value <= 1.0f))
        {
            std::fprintf (stderr, "%s is outside 0..1: %f\n", parameter->getName (64).toRawUTF8(), (double) value);
            std::abort();
        }
    }
    return 0;
}
